/*
 * Checks nam::Conv1x1, a per-frame matrix product, against outputs worked out by hand. make builds
 * the layer, loads weights, checks that every value was read, and sizes it for 4-frame blocks. The
 * tests cover the weight order of the dense, grouped and depthwise forms, show that each frame's
 * result does not depend on the block it arrives in, and check the exception messages for bad
 * groups and blocks.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <Eigen/Dense>

#include "nam/conv1x1.h"
#include "support/failure_of.h"

namespace
{
// weights is taken by value, so the iterator walks a local copy; the 4-frame size set here is the
// limit tested later.
nam::Conv1x1 make(int in, int out, bool bias, int groups, std::vector<float> weights)
{
  nam::Conv1x1 conv(in, out, bias, groups);
  auto it = weights.begin();
  conv.set_weights_(it);
  EXPECT_EQ(it, weights.end()) << "consumed " << (it - weights.begin()) << " of " << weights.size();
  EXPECT_EQ(conv.weight_count(), static_cast<long>(weights.size()));
  conv.SetMaxBufferSize(4);
  return conv;
}

// Builds a one-frame column from a brace list.
Eigen::MatrixXf frame(std::initializer_list<float> values)
{
  Eigen::MatrixXf x(static_cast<long>(values.size()), 1);
  long r = 0;
  for (float v : values)
    x(r++, 0) = v;
  return x;
}
} // namespace

TEST(Conv1x1, EveryFormReadsItsWeightsInStreamOrder)
{
  struct Case
  {
    const char* name;
    int in, out, groups;
    bool bias;
    std::vector<float> weights;
    std::initializer_list<float> input;
    std::vector<float> expected;
  };
  // Dense weights are row-major out × in: {1,2,3,4} on (10, 100) gives 1·10 + 2·100 = 210. Grouped
  // uses two 1×2 blocks, then the biases: 1·1 + 2·10 + 0.5 = 21.5 and 3·100 + 4·1000 - 0.5 =
  // 4299.5.
  const Case cases[] = {
    {"dense, row by row", 2, 2, 1, false, {1, 2, 3, 4}, {10, 100}, {210, 430}},
    {"dense 3x3", 3, 3, 1, false, {1, 0, 0, 0, 0, 1, 0, 1, 0}, {1, 2, 3}, {1, 3, 2}},
    {"depthwise", 3, 3, 3, false, {2, 3, 4}, {1, 1, 1}, {2, 3, 4}},
    {"grouped with bias", 4, 2, 2, true, {1, 2, 3, 4, 0.5f, -0.5f}, {1, 10, 100, 1000}, {21.5f, 4299.5f}},
    {"one channel is depthwise", 1, 1, 1, true, {3, 1}, {2}, {7}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto conv = make(c.in, c.out, c.bias, c.groups, c.weights);
    const Eigen::MatrixXf x = frame(c.input);
    conv.process_(x, 1);
    ASSERT_EQ(conv.get_out_channels(), static_cast<int>(c.expected.size()));
    for (int r = 0; r < c.out; ++r)
      EXPECT_EQ(conv.GetOutput()(r, 0), c.expected[r]) << "row " << r;
  }
}

TEST(Conv1x1, BlocksOfALargerMatrixGiveTheSamePerFrameResults)
{
  // Nine weights: six for a 3×2 matrix, then three biases.
  auto conv = make(2, 3, true, 1, {1, -2, 0.5f, 3, -1, 4, 0.25f, -0.75f, 2});
  Eigen::MatrixXf wide(5, 4);
  wide << 1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3, -4, 9, 8, 7, 6, 0, 0, 0, 0;
  // The input is rows 1 and 2 of a five-row matrix, and each column must then equal a one-frame
  // call exactly.
  conv.process_(wide.block(1, 0, 2, 4), 4);
  const Eigen::MatrixXf block = conv.GetOutput();
  for (int t = 0; t < 4; ++t)
  {
    const Eigen::MatrixXf single = wide.block(1, t, 2, 1);
    conv.process_(single, 1);
    EXPECT_EQ(conv.GetOutput().col(0), block.col(t)) << t;
  }
}

TEST(Conv1x1, RefusesGroupsAndBlocksItCannotServe)
{
  EXPECT_EQ(failure_of<std::runtime_error>([] { nam::Conv1x1(6, 4, true, 4); }),
            "in_channels (6) must be divisible by numGroups (4)");
  EXPECT_EQ(failure_of<std::runtime_error>([] { nam::Conv1x1(4, 6, true, 4); }),
            "out_channels (6) must be divisible by numGroups (4)");
  EXPECT_EQ(failure_of<std::runtime_error>([] { nam::Conv1x1(4, 4, true, 0); }), "numGroups (0) must be at least 1");

  auto conv = make(2, 2, false, 1, {1, 0, 0, 1});
  const Eigen::MatrixXf x = Eigen::MatrixXf::Ones(2, 5);
  // make sized the layer for 4 frames, so 5 is refused.
  EXPECT_EQ(failure_of<std::invalid_argument>([&] { conv.process_(x, 5); }),
            "Conv1x1: block of 5 frames does not fit the 4 it was sized for");
  const Eigen::MatrixXf low = Eigen::MatrixXf::Ones(1, 4);
  EXPECT_EQ(failure_of<std::invalid_argument>([&] { conv.process_(low, 4); }),
            "Conv1x1: input has 1 channels, expected 2");
  // An empty block must not throw.
  conv.process_(x, 0); // an empty block is fine
}
