/*
 * Tests FiLM, which multiplies each input row by a scale computed from a condition and, when shift
 * is on, adds a computed offset. film_with builds a FiLM over a one-row condition, loads its
 * weights through an iterator and sizes it for a number of frames. The tests check the result, the
 * in-place form on a block of a larger matrix, and the refused group and size combinations.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <Eigen/Dense>

#include "nam/film.h"
#include "support/failure_of.h"

namespace
{
// A one-row condition of 1 makes each scale and shift equal to its weight plus its bias.
nam::FiLM film_with(bool shift, std::vector<float> weights, int input_dim = 2, int max_frames = 4)
{
  // With shift on, two input rows give four stacked outputs, two scales then two shifts, each with
  // one weight and one bias: the 8 values the first case supplies.
  nam::FiLM film(1, input_dim, shift, 1);
  auto it = weights.begin();
  film.set_weights_(it);
  // The iterator must stop exactly at the end, so the list holds no extra or missing weights.
  EXPECT_EQ(it, weights.end());
  film.SetMaxBufferSize(max_frames);
  return film;
}

const Eigen::MatrixXf kOne = Eigen::MatrixXf::Ones(1, 4);

// Values that are neither 1 nor a scale or shift, so a swapped scale and shift, or a result that
// ignores the input, shows.
Eigen::MatrixXf distinct_values(int rows, int columns)
{
  Eigen::MatrixXf m(rows, columns);
  for (int r = 0; r < rows; ++r)
    for (int t = 0; t < columns; ++t)
      m(r, t) = 0.5f + 0.75f * static_cast<float>(t) - 2.5f * static_cast<float>(r);
  return m;
}
} // namespace

TEST(FiLM, ScalesThenShiftsEachFrame)
{
  struct Case
  {
    bool shift;
    std::vector<float> weights;
    float scale[2], offset[2];
  };
  const Case cases[] = {
    {true, {2, 3, 10, 20, 0, 0, 0, 0}, {2, 3}, {10, 20}},
    {false, {2, 3, 0, 0}, {2, 3}, {0, 0}},
    {true, {0, 0, 0, 0, 1, 1, 0, 0}, {1, 1}, {0, 0}}, // unit scale, no shift: unchanged
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(::testing::Message() << "shift " << c.shift << ", scale " << c.scale[0] << ", " << c.scale[1]);
    auto film = film_with(c.shift, c.weights);
    EXPECT_EQ(film.weight_count(), static_cast<long>(c.weights.size()));
    const Eigen::MatrixXf input = distinct_values(2, 4);
    // Only 3 of the 4 frames are processed and checked.
    film.Process(input, kOne, 3);
    for (int row = 0; row < 2; ++row)
      for (int t = 0; t < 3; ++t)
        EXPECT_EQ(film.GetOutput()(row, t), input(row, t) * c.scale[row] + c.offset[row]) << row << ", " << t;
    EXPECT_EQ(input, distinct_values(2, 4)) << "Process leaves its input alone";
  }
}

TEST(FiLM, InPlaceTouchesOnlyItsRowsAndFrames)
{
  auto film = film_with(true, {2, 3, 10, 20, 0, 0, 0, 0});
  Eigen::MatrixXf big = distinct_values(4, 6);
  // Rows 1 and 2 of a 4 × 6 matrix over the first 3 frames; rows 0 and 3 and frames 3 to 5 must
  // stay as they were.
  film.Process_(big.block(1, 0, 2, 6), kOne, 3);
  Eigen::MatrixXf want = distinct_values(4, 6);
  want.block(1, 0, 1, 3) = want.block(1, 0, 1, 3) * 2.0f + Eigen::MatrixXf::Constant(1, 3, 10.0f);
  want.block(2, 0, 1, 3) = want.block(2, 0, 1, 3) * 3.0f + Eigen::MatrixXf::Constant(1, 3, 20.0f);
  EXPECT_EQ(big, want);
}

TEST(FiLM, RefusesGroupsAndInputsThatDoNotFit)
{
  EXPECT_EQ(failure_of<std::runtime_error>([] { nam::FiLM(3, 2, true, 2); }),
            "in_channels (3) must be divisible by numGroups (2)");
  EXPECT_EQ(failure_of<std::runtime_error>([] { nam::FiLM(2, 3, false, 2); }),
            "out_channels (3) must be divisible by numGroups (2)");
  nam::FiLM shifted(2, 3, true, 2); // 6 stacked outputs split into two groups
  // Each of the 6 outputs reads 2 / 2 = 1 condition row, giving 6 weights plus 6 biases.
  EXPECT_EQ(shifted.weight_count(), 6 * 1 + 6);

  auto film = film_with(true, {2, 3, 10, 20, 0, 0, 0, 0});
  const Eigen::MatrixXf three_rows = Eigen::MatrixXf::Ones(3, 4);
  EXPECT_EQ(failure_of<std::invalid_argument>([&] { film.Process(three_rows, kOne, 2); }),
            "FiLM: input has 3 channels, expected 2");
  const Eigen::MatrixXf wide = Eigen::MatrixXf::Ones(2, 8);
  const Eigen::MatrixXf long_condition = Eigen::MatrixXf::Ones(1, 8);
  // The message names Conv1x1, so the frame count is refused where the condition is mapped.
  EXPECT_EQ(failure_of<std::invalid_argument>([&] { film.Process(wide, long_condition, 5); }),
            "Conv1x1: block of 5 frames does not fit the 4 it was sized for");
}
