/*
 * Checks nam::Conv1D against reference, a direct loop convolution that fixes the expected order of
 * the weight stream for plain, grouped and depthwise shapes. Each test builds a layer with make
 * (set_size_, then set_weights_), calls SetMaxBufferSize before any Process, and feeds frames
 * either in one call or through stream. stream cuts the input into blocks and stitches the outputs
 * back together. Other tests pin single taps by hand, show that block boundaries and empty blocks
 * leave the output unchanged, and check the exact exception messages for refused shapes and
 * blocks.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "nam/conv1d.h"
#include "support/failure_of.h"

namespace
{
// Holds the arguments of set_size_ in a different order; make passes them on as (in, out, kernel,
// bias, dilation, groups).
struct Shape
{
  int in, out, kernel, dilation, groups;
  bool bias;
};

// Returns 1, 2, ..., count, so each weight's value is its stream position plus one, which the
// hand-checked tests rely on.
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
  // set_weights_ advances the iterator past what it reads, so this checks it read exactly
  // weight_count() values.
  EXPECT_EQ(it - weights.begin(), conv.weight_count());
  return conv;
}

// The convolution written from the weight order alone: stream value (group, out j, in m, tap k)
// or, depthwise, (channel, tap); then the bias. Frames before 0 are zero.
Eigen::MatrixXf reference(const Shape& s, const std::vector<float>& w, const Eigen::MatrixXf& x)
{
  // Reads one weight per (channel, tap) only when each group holds a single input and output
  // channel.
  const bool depthwise = s.in == s.out && s.in == s.groups;
  // o and i are the output and input widths of one group: in 4, out 6, groups 2 gives o = 3, i =
  // 2.
  const int o = s.out / s.groups, i = s.in / s.groups;
  Eigen::MatrixXf y = Eigen::MatrixXf::Zero(s.out, x.cols());
  std::size_t pos = 0;
  auto tap_input = [&](int channel, long t, int k) {
    // Tap K-1 reads the current frame and tap k reaches dilation*(K-1-k) frames back: with K = 3
    // and dilation 2, tap 0 reads t-4.
    const long src = t - static_cast<long>(s.dilation) * (s.kernel - 1 - k);
    return src < 0 ? 0.0f : x(channel, src);
  };
  if (depthwise)
  {
    for (int c = 0; c < s.in; ++c)
      for (int k = 0; k < s.kernel; ++k, ++pos)
        for (long t = 0; t < x.cols(); ++t)
          y(c, t) += w[pos] * tap_input(c, t, k);
  }
  else
  {
    for (int g = 0; g < s.groups; ++g)
      for (int j = 0; j < o; ++j)
        for (int m = 0; m < i; ++m)
          for (int k = 0; k < s.kernel; ++k, ++pos)
            for (long t = 0; t < x.cols(); ++t)
              y(g * o + j, t) += w[pos] * tap_input(g * i + m, t, k);
  }
  // One bias value per output row follows all the taps.
  if (s.bias)
    for (int r = 0; r < s.out; ++r, ++pos)
      y.row(r).array() += w[pos];
  // Shows the walk used every value built from the table's count, so the table and the layout
  // agree.
  EXPECT_EQ(pos, w.size());
  return y;
}

// The fixed seed makes each input reproducible; values lie in [-1, 1).
Eigen::MatrixXf random_frames(int rows, long frames, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  Eigen::MatrixXf x(rows, frames);
  for (long i = 0; i < x.size(); ++i)
    x.data()[i] = d(rng);
  return x;
}

// Runs x through the convolution in blocks whose lengths cycle through `blocks`.
Eigen::MatrixXf stream(nam::Conv1D& conv, const Eigen::MatrixXf& x, const std::vector<int>& blocks)
{
  // Only the first n columns of GetOutput belong to the current block, hence leftCols(n) below.
  Eigen::MatrixXf y(conv.get_out_channels(), x.cols());
  long pos = 0;
  for (std::size_t b = 0; pos < x.cols(); ++b)
  {
    // The last block is clipped to the frames left; a 0 in blocks makes an empty Process call that
    // moves pos nowhere, and the loop goes on to the next length.
    const int n = static_cast<int>(std::min<long>(blocks[b % blocks.size()], x.cols() - pos));
    const Eigen::MatrixXf block = x.middleCols(pos, n);
    conv.Process(block, n);
    y.middleCols(pos, n) = conv.GetOutput().leftCols(n);
    pos += n;
  }
  return y;
}
} // namespace

TEST(Conv1D, EveryFormReadsItsWeightsInStreamOrderAndMatchesTheReference)
{
  struct Case
  {
    const char* name;
    Shape shape;
    long weights;
  };
  // Counts are worked out by hand: out × (in/groups) × kernel for grouped forms, in × kernel for
  // depthwise, plus out when bias is set.
  const Case cases[] = {
    {"plain", {2, 3, 3, 2, 1, true}, 2 * 3 * 3 + 3},
    {"grouped", {4, 4, 3, 1, 2, true}, 4 * 2 * 3 + 4},
    {"grouped, wider out", {4, 6, 2, 3, 2, false}, 6 * 2 * 2},
    {"depthwise", {4, 4, 3, 2, 4, true}, 4 * 3 + 4},
    {"one channel is depthwise", {1, 1, 4, 1, 1, false}, 4},
    {"K = 1", {3, 2, 1, 5, 1, true}, 3 * 2 + 2},
    {"8 channels, 15 taps", {8, 8, 15, 13, 1, true}, 64 * 15 + 8},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto weights = counting(static_cast<std::size_t>(c.weights));
    for (float& w : weights)
      w = 0.01f * w - 0.3f;
    auto conv = make(c.shape, weights);
    EXPECT_EQ(conv.weight_count(), c.weights);
    EXPECT_EQ(conv.get_in_channels(), c.shape.in);
    EXPECT_EQ(conv.get_out_channels(), c.shape.out);
    EXPECT_EQ(conv.get_kernel_size(), c.shape.kernel);
    // 100 frames in blocks of 16 end with a 4-frame block, so a partial block is covered.
    conv.SetMaxBufferSize(16);
    const auto x = random_frames(c.shape.in, 100, 1);
    const Eigen::MatrixXf want = reference(c.shape, weights, x);
    const Eigen::MatrixXf got = stream(conv, x, {16});
    EXPECT_LT((got - want).cwiseAbs().maxCoeff(), 1e-4f);
  }
}

TEST(Conv1D, GroupedTapsAreZeroOutsideTheDiagonalBlocks)
{
  auto weights = counting(4 * 2 * 3 + 4);
  // Values 1..24 are taps and 25..28 are biases; with one frame and dilation 1, only tap 2 of each
  // (output, input) triple sees the input.
  auto conv = make({4, 4, 3, 1, 2, true}, weights);
  conv.SetMaxBufferSize(1);
  // Only input channel 2 set, at the current frame: outputs 0 and 1 (group 0) see nothing of it.
  Eigen::MatrixXf x = Eigen::MatrixXf::Zero(4, 1);
  x(2, 0) = 1.0f;
  conv.Process(x, 1);
  const auto& y = conv.GetOutput();
  EXPECT_EQ(y(0, 0), 25.0f); // biases 25..28 only
  EXPECT_EQ(y(1, 0), 26.0f);
  // Group 1 stream starts at value 13: output 2, input 2 (m = 0), tap 2 is value 15.
  EXPECT_EQ(y(2, 0), 15.0f + 27.0f);
  // Output 3 is j = 1 of group 1, whose values for input 2 are 19..21, and tap 2 is 21.
  EXPECT_EQ(y(3, 0), 21.0f + 28.0f);
}

TEST(Conv1D, DilatedSingleChannelReadsTheFramesItsTapsName)
{
  std::vector<float> weights = {2.0f, 3.0f, 5.0f};
  // With dilation 2, weight 2 reads t-4, weight 3 reads t-2 and weight 5 reads the current frame.
  auto conv = make({1, 1, 3, 2, 1, false}, weights);
  conv.SetMaxBufferSize(8);
  Eigen::MatrixXf x(1, 8);
  x << 1, 10, 100, 1000, 10000, 100000, 1e6f, 1e7f;
  conv.Process(x, 8);
  for (int t = 0; t < 8; ++t)
  {
    // Frames before 0 count as zero, as in reference.
    const float older = t >= 4 ? x(0, t - 4) : 0.0f;
    const float old = t >= 2 ? x(0, t - 2) : 0.0f;
    EXPECT_EQ(conv.GetOutput()(0, t), 2.0f * older + 3.0f * old + 5.0f * x(0, t)) << t;
  }
}

TEST(Conv1D, AnySplitIntoBlocksGivesTheSameStream)
{
  // The oldest tap reaches 7 × 3 = 21 frames back, much more than 1- or 2-frame blocks, so the
  // history must carry across many calls.
  const Shape shape{3, 5, 4, 7, 1, true};
  auto weights = counting(3 * 5 * 4 + 5);
  for (float& w : weights)
    w = 0.05f * std::sin(w);
  const auto x = random_frames(3, 700, 2);
  auto whole = make(shape, weights);
  whole.SetMaxBufferSize(64);
  // One fixed split serves as the baseline, and every other split must match it within 1e-5.
  const auto want = stream(whole, x, {64});
  // The lists mix full 64-frame blocks, partial ones and an empty one.
  for (const auto& blocks : std::vector<std::vector<int>>{{1}, {3, 64, 5}, {64, 63, 1, 0, 17}, {2}})
  {
    auto conv = make(shape, weights);
    conv.SetMaxBufferSize(64);
    EXPECT_LT((stream(conv, x, blocks) - want).cwiseAbs().maxCoeff(), 1e-5f) << blocks.size();
  }

  // K = 1 keeps no past: the history is exactly one block and wraps to its start.
  std::vector<float> one = {2.0f};
  auto pointwise = make({1, 1, 1, 1, 1, false}, one);
  pointwise.SetMaxBufferSize(4);
  const auto y = stream(pointwise, x.topRows(1), {3, 4, 1});
  EXPECT_EQ(y, 2.0f * x.topRows(1));
}

TEST(Conv1D, EmptyBlockChangesNothing)
{
  auto weights = counting(2 * 2 * 3 + 2);
  // a and b get the same blocks, except that a also gets an empty one in between.
  auto a = make({2, 2, 3, 1, 1, true}, weights);
  auto b = make({2, 2, 3, 1, 1, true}, weights);
  a.SetMaxBufferSize(8);
  b.SetMaxBufferSize(8);
  const auto x = random_frames(2, 8, 3);
  a.Process(x, 5);
  b.Process(x, 5);
  const Eigen::MatrixXf before = a.GetOutput();
  // A 0-frame block must leave the output alone; matching b afterwards shows the history did not
  // advance either.
  a.Process(x, 0);
  EXPECT_EQ(a.GetOutput(), before);
  a.Process(x, 8);
  b.Process(x, 8);
  EXPECT_EQ(a.GetOutput(), b.GetOutput());
}

TEST(Conv1D, RefusesShapesAndBlocksItCannotServe)
{
  struct Case
  {
    const char* name;
    Shape shape;
    const char* message;
  };
  const Case shapes[] = {
    {"in not divisible", {3, 4, 2, 1, 2, true}, "in_channels (3) must be divisible by numGroups (2)"},
    {"out not divisible", {4, 6, 2, 1, 4, true}, "out_channels (6) must be divisible by numGroups (4)"},
    {"no groups", {4, 4, 2, 1, 0, true}, "numGroups (0) must be at least 1"},
    {"negative groups", {4, 4, 2, 1, -2, true}, "numGroups (-2) must be at least 1"},
    {"negative channels", {-1, 4, 2, 1, 1, true}, "channel counts (-1, 4) must not be negative"},
    {"negative kernel", {2, 2, -1, 1, 1, true}, "Conv1D: kernel_size (-1) and dilation (1) must not be negative"},
    {"negative dilation", {2, 2, 3, -1, 1, true}, "Conv1D: kernel_size (3) and dilation (-1) must not be negative"},
  };
  for (const auto& c : shapes)
  {
    SCOPED_TRACE(c.name);
    nam::Conv1D conv;
    // A valid shape is set first so the test can see that a refused set_size_ keeps it: 2·3·2 + 3
    // = 15 weights.
    conv.set_size_(2, 3, 2, true, 1, 1);
    EXPECT_EQ(failure_of<std::runtime_error>([&] {
                conv.set_size_(c.shape.in, c.shape.out, c.shape.kernel, c.shape.bias, c.shape.dilation, c.shape.groups);
              }),
              c.message);
    EXPECT_EQ(conv.get_in_channels(), 2) << "a refused shape keeps the previous one";
    EXPECT_EQ(conv.weight_count(), 2 * 3 * 2 + 3);
  }

  nam::Conv1D conv;
  // SetMaxBufferSize has not been called yet, so the layer is sized for 0 frames and any non-empty
  // block is refused.
  conv.set_size_(2, 2, 3, true, 2, 1);
  const Eigen::MatrixXf x = Eigen::MatrixXf::Ones(2, 9);
  EXPECT_EQ(failure_of<std::invalid_argument>([&] { conv.Process(x, 1); }),
            "Conv1D: block of 1 frames does not fit the 0 it was sized for");
  conv.SetMaxBufferSize(8);
  EXPECT_EQ(failure_of<std::invalid_argument>([&] { conv.Process(x, 9); }),
            "Conv1D: block of 9 frames does not fit the 8 it was sized for");
  // A negative count is refused by the same size check as one above the maximum.
  EXPECT_EQ(failure_of<std::invalid_argument>([&] { conv.Process(x, -1); }),
            "Conv1D: block of -1 frames does not fit the 8 it was sized for");
  const Eigen::MatrixXf tall = Eigen::MatrixXf::Ones(3, 8);
  // The channel count and the available frames of the input are checked apart from n.
  EXPECT_EQ(failure_of<std::invalid_argument>([&] { conv.Process(tall, 8); }),
            "Conv1D: input has 3 channels, expected 2");
  const Eigen::MatrixXf short_block = Eigen::MatrixXf::Ones(2, 4);
  EXPECT_EQ(failure_of<std::invalid_argument>([&] { conv.Process(short_block, 5); }),
            "Conv1D: input has 4 frames, fewer than the 5 asked for");
}
