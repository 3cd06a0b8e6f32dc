#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "model_stream.h"
#include "nam/conv1d.h"
#include "support/failure_of.h"

namespace
{
struct Shape
{
  int in, out, kernel;
  bool bias;
  int dilation, groups;
};

// Weights 1, 2, 3, ... so that every position of the stream is recognisable.
std::vector<float> counting(std::size_t count)
{
  std::vector<float> values(count);
  std::iota(values.begin(), values.end(), 1.0f);
  return values;
}

nam::Conv1D make(const Shape& s, std::vector<float>& weights)
{
  nam::Conv1D conv;
  conv.set_size_(s.in, s.out, s.kernel, s.bias, s.dilation, s.groups);
  auto it = weights.begin();
  conv.set_weights_(it);
  return conv;
}

// y(t) = bias + sum over k of W[k] x(t - dilation * (K - 1 - k)), zeros before the stream.
Eigen::MatrixXf reference(const nam::Conv1D& conv, const Eigen::MatrixXf& x)
{
  const long taps = conv.get_kernel_size();
  Eigen::MatrixXf y = Eigen::MatrixXf::Zero(conv.get_out_channels(), x.cols());
  for (long t = 0; t < x.cols(); ++t)
  {
    for (long k = 0; k < taps; ++k)
    {
      const long source = t - conv.get_dilation() * (taps - 1 - k);
      if (source < 0)
        continue;
      if (conv._is_depthwise)
        y.col(t) += conv._depthwise_weight[k].cwiseProduct(x.col(source));
      else
        y.col(t) += conv._weight[k] * x.col(source);
    }
    if (conv._bias.size() > 0)
      y.col(t) += conv._bias;
  }
  return y;
}

Eigen::MatrixXf run(nam::Conv1D& conv, const Eigen::MatrixXf& x, const std::vector<int>& blocks, int max_block)
{
  conv.SetMaxBufferSize(max_block);
  Eigen::MatrixXf y(conv.get_out_channels(), x.cols());
  Eigen::MatrixXf block(x.rows(), max_block);
  for (long pos = 0, b = 0; pos < x.cols(); ++b)
  {
    const long n = std::min<long>(blocks[b % blocks.size()], x.cols() - pos);
    block.leftCols(n) = x.middleCols(pos, n);
    conv.Process(block, static_cast<int>(n));
    y.middleCols(pos, n) = conv.GetOutput().leftCols(n);
    pos += n;
  }
  return y;
}
} // namespace

TEST(Conv1D, GroupCountsThatDoNotDivideTheChannelsAreRefused)
{
  struct Case
  {
    Shape shape;
    std::string message;
  };
  const Case cases[] = {
    {{3, 4, 2, true, 1, 2}, "in_channels (3) must be divisible by numGroups (2)"},
    {{4, 6, 2, true, 1, 4}, "out_channels (6) must be divisible by numGroups (4)"},
    {{3, 5, 2, true, 1, 2}, "in_channels (3) must be divisible by numGroups (2)"},
    {{4, 4, 2, true, 1, 0}, "numGroups (0) must be positive"},
    {{2, 2, -1, true, 1, 1}, "Conv1D: channel counts, kernel size and dilation must not be negative"},
    {{2, 2, 2, true, -1, 1}, "Conv1D: channel counts, kernel size and dilation must not be negative"},
  };
  for (const auto& c : cases)
  {
    nam::Conv1D conv;
    conv.set_size_(2, 2, 3, false, 1, 1);
    const Shape& s = c.shape;
    EXPECT_EQ(failure_of<std::runtime_error>(
                [&] { conv.set_size_(s.in, s.out, s.kernel, s.bias, s.dilation, s.groups); }),
              c.message);
    // The earlier shape stands.
    EXPECT_EQ(conv.get_in_channels(), 2);
    EXPECT_EQ(conv.get_kernel_size(), 3);
  }
}

TEST(Conv1D, WeightStreamLayout)
{
  struct Case
  {
    Shape shape;
    bool depthwise;
    long consumed;
  };
  const Case cases[] = {
    {{4, 4, 3, false, 1, 4}, true, 12},
    {{4, 4, 3, true, 1, 4}, true, 16},
    {{4, 4, 3, true, 1, 2}, false, 4 * 2 * 3 + 4},
    {{1, 1, 5, true, 1, 1}, true, 6},
    {{2, 3, 2, true, 1, 1}, false, 15},
    {{2, 3, 0, true, 1, 1}, false, 3},
  };
  for (const auto& c : cases)
  {
    const Shape& s = c.shape;
    SCOPED_TRACE(std::to_string(s.in) + " to " + std::to_string(s.out) + ", groups " + std::to_string(s.groups));
    auto weights = counting(100);
    nam::Conv1D conv;
    conv.set_size_(s.in, s.out, s.kernel, s.bias, s.dilation, s.groups);
    auto it = weights.begin();
    conv.set_weights_(it);
    EXPECT_EQ(conv._is_depthwise, c.depthwise);
    EXPECT_EQ(it - weights.begin(), c.consumed);
  }

  // Grouped: per group, per output, per input, the tap fastest; the off-diagonal blocks stay zero.
  auto weights = counting(28);
  const auto grouped = make({4, 4, 3, true, 1, 2}, weights);
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
      {
        const int g = r / 2;
        const float expected = (c / 2 == g) ? static_cast<float>(((r * 2) + (c - 2 * g)) * 3 + k + 1) : 0.0f;
        EXPECT_EQ(grouped._weight[k](r, c), expected) << "tap " << k << " (" << r << ", " << c << ")";
      }
  EXPECT_EQ(grouped._bias, Eigen::Vector4f(25, 26, 27, 28));

  // Depthwise: all taps of channel 0 first.
  auto depthwise_weights = counting(8);
  const auto depthwise = make({2, 2, 3, true, 1, 2}, depthwise_weights);
  EXPECT_EQ(depthwise._depthwise_weight[0], Eigen::Vector2f(1, 4));
  EXPECT_EQ(depthwise._depthwise_weight[2], Eigen::Vector2f(3, 6));
  EXPECT_EQ(depthwise._bias, Eigen::Vector2f(7, 8));
}

TEST(Conv1D, TapKMinusOneMultipliesTheCurrentFrame)
{
  // K = 3, dilation 2: y(t) = w0 x(t - 4) + w1 x(t - 2) + w2 x(t).
  std::vector<float> weights = {0.5f, 10.0f, 100.0f};
  auto conv = make({1, 1, 3, false, 2, 1}, weights);
  Eigen::MatrixXf x = Eigen::MatrixXf::Zero(1, 8);
  x(0, 0) = 1.0f;
  const Eigen::MatrixXf y = run(conv, x, {8}, 8);
  Eigen::RowVectorXf expected(8);
  expected << 100, 0, 10, 0, 0.5, 0, 0, 0;
  EXPECT_EQ(y.row(0), expected);
}

TEST(Conv1D, EveryBlockSplitGivesTheReferenceStream)
{
  const Shape shapes[] = {{3, 5, 3, true, 2, 1}, {4, 4, 2, true, 7, 2}, {4, 4, 4, false, 3, 4},
                          {1, 1, 3, true, 1, 1}, {2, 3, 1, true, 1, 1}};
  for (const auto& s : shapes)
  {
    SCOPED_TRACE(std::to_string(s.in) + " to " + std::to_string(s.out) + ", K " + std::to_string(s.kernel)
                 + ", dilation " + std::to_string(s.dilation) + ", groups " + std::to_string(s.groups));
    auto weights = model_stream::random_weights(200, 3u + static_cast<unsigned>(s.kernel));
    auto conv = make(s, weights);
    const Eigen::MatrixXf x = Eigen::MatrixXf::Random(s.in, 700);
    const Eigen::MatrixXf expected = reference(conv, x);
    for (const std::vector<int>& blocks : {std::vector<int>{64}, {1}, {1, 17, 64, 5}, {63, 64}})
      EXPECT_TRUE(run(conv, x, blocks, 64).isApprox(expected, 1e-5f));
  }
}

TEST(Conv1D, DepthwiseAndGeneralFormsAgreeOnOneChannel)
{
  std::vector<float> weights = {0.25f, -0.5f, 2.0f, 0.125f};
  auto depthwise = make({1, 1, 3, true, 2, 1}, weights);
  nam::Conv1D general;
  general.set_size_(1, 2, 3, true, 2, 1);
  for (int k = 0; k < 3; ++k)
    general._weight[k](0, 0) = general._weight[k](1, 0) = weights[k];
  general._bias.setConstant(0.125f);
  const Eigen::MatrixXf x = Eigen::MatrixXf::Random(1, 100);
  ASSERT_TRUE(depthwise._is_depthwise);
  EXPECT_EQ(run(depthwise, x, {10}, 10).row(0), run(general, x, {10}, 10).row(1));
}

TEST(Conv1D, EmptyAndOverlongBlocksStayInsideTheBuffers)
{
  std::vector<float> weights = {1.0f, 2.0f};
  auto conv = make({1, 1, 2, false, 1, 1}, weights);
  conv.SetMaxBufferSize(4);
  Eigen::MatrixXf x = Eigen::MatrixXf::Constant(1, 9, 1.0f);
  conv.Process(x, 0);
  EXPECT_EQ(conv._input_buffer_offset, 1);
  EXPECT_TRUE(conv.GetOutput().isZero());

  // Nine frames into a convolution prepared for four: only four are taken.
  conv.Process(x, 9);
  EXPECT_EQ(conv._input_buffer_offset, 5);
  EXPECT_EQ(conv.GetOutput(), Eigen::RowVector4f(2, 3, 3, 3));

  nam::Conv1D unprepared;
  unprepared.set_size_(1, 1, 2, false, 1, 1);
  unprepared.Process(x, 3);
  EXPECT_EQ(unprepared.GetOutput().size(), 0);
}
