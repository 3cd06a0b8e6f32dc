/*
 * Checks each compiled build of the products routines against a reference summed in double:
 * multiply must set the output to weight times frames, and multiply_add must add that product to
 * the output already there. builds lists the baseline and, when NAM_PRODUCTS_AVX2 is defined, the
 * avx2 pair together with whether this CPU can run it. Builds that cannot run are reported and
 * skipped. Strided places column-major matrices inside padded buffers, so the test also checks
 * that nothing outside a view is written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "nam/cpu_features.h"
#include "nam/products.h"

namespace
{
using nam::products::ConstView;
using nam::products::View;

// One implementation pair under test; runs_here decides whether its functions may be called on
// this CPU.
struct Build
{
  std::string name;
  bool runs_here;
  void (*multiply)(const ConstView&, const ConstView&, const View&);
  void (*multiply_add)(const ConstView&, const ConstView&, const View&);
};

std::vector<Build> builds()
{
  // baseline is always runnable, so every machine tests at least this entry.
  std::vector<Build> list{{"baseline", true, nam::products::baseline::multiply, nam::products::baseline::multiply_add}};
#ifdef NAM_PRODUCTS_AVX2
  list.push_back({"avx2", nam::cpu_has_avx2_fma(), nam::products::avx2::multiply, nam::products::avx2::multiply_add});
#endif
  return list;
}

// A column-major matrix inside a larger buffer: `stride` rows per column, the padding rows and the
// columns past the end filled with a sentinel that no product may touch.
struct Strided
{
  // rows and cols give the view's shape; stride is the distance between column starts and is at
  // least rows.
  long rows, cols, stride;
  std::vector<float> buffer;
  static constexpr float kSentinel = 12345.0f;

  Strided(long r, long c, long s, std::mt19937& rng)
  : rows(r)
  , cols(c)
  , stride(s)
  , buffer(static_cast<std::size_t>(s * (c + 1)), kSentinel)
  {
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (long j = 0; j < c; ++j)
      for (long i = 0; i < r; ++i)
        at(i, j) = d(rng);
  }
  // Column-major index j * stride + i; for example, stride 11 puts element (2, 1) at 13.
  float& at(long i, long j) { return buffer[static_cast<std::size_t>(j * stride + i)]; }
  ConstView const_view() const { return {buffer.data(), rows, cols, stride}; }
  View view() { return {buffer.data(), rows, cols, stride}; }
  bool padding_untouched() const
  {
    // For each real column only the pad rows from rows up to stride are checked; for j == cols the
    // whole spare column is checked, starting at row 0.
    for (long j = 0; j <= cols; ++j)
      for (long i = j < cols ? rows : 0; i < stride; ++i)
        if (buffer[static_cast<std::size_t>(j * stride + i)] != kSentinel)
          return false;
    return true;
  }
};
} // namespace

// Every build against a product in double, on shapes from a single frame to blocks wider than any
// cache blocking, through strided views of larger buffers.
TEST(Products, EveryBuildComputesTheProductThroughStridedViews)
{
  struct Shape
  {
    long rows, depth, cols, pad;
  };
  // Each entry gives rows, depth, cols and extra pad rows per column. The shapes with cols 1 and 0
  // test a single frame and an empty product; the zero-column case must leave every buffer
  // untouched.
  const Shape shapes[] = {{8, 8, 512, 0}, {8, 8, 1, 0}, {8, 1, 512, 3}, {1, 8, 77, 2}, {13, 7, 37, 5},
                          {24, 16, 100, 0}, {3, 3, 4096, 1}, {64, 48, 300, 4}, {8, 8, 0, 0}};
  for (const Build& build : builds())
  {
    if (!build.runs_here)
    {
      std::printf("this CPU lacks the instructions of the %s products: left untested\n", build.name.c_str());
      continue;
    }
    for (const Shape& s : shapes)
    {
      SCOPED_TRACE(build.name + " " + std::to_string(s.rows) + "x" + std::to_string(s.depth) + " by " +
                   std::to_string(s.cols) + " frames");
      // The seed is derived from the shape, so each shape's data is reproducible; for example, 13
      // by 7 by 37 gives 13107.
      std::mt19937 rng(static_cast<unsigned>(s.rows * 1000 + s.depth * 10 + s.cols));
      const Strided weight(s.rows, s.depth, s.rows + s.pad, rng);
      // frames has depth rows, so weight (rows by depth) times frames (depth by cols) gives rows
      // by cols.
      const Strided frames(s.depth, s.cols, s.depth + s.pad, rng);
      // set also starts with random values, so multiply must overwrite them rather than
      // accumulate.
      Strided set(s.rows, s.cols, s.rows + s.pad, rng);
      Strided added(s.rows, s.cols, s.rows + s.pad, rng);
      // This copy keeps added's starting values: the addend multiply_add must preserve.
      const Strided before = added;

      build.multiply(weight.const_view(), frames.const_view(), set.view());
      build.multiply_add(weight.const_view(), frames.const_view(), added.view());
      for (long j = 0; j < s.cols; ++j)
        for (long i = 0; i < s.rows; ++i)
        {
          double want = 0.0;
          for (long k = 0; k < s.depth; ++k)
            want += static_cast<double>(weight.buffer[static_cast<std::size_t>(k * weight.stride + i)]) *
                    frames.buffer[static_cast<std::size_t>(j * frames.stride + k)];
          // The tolerance grows with depth because each added term adds float rounding; depth 48
          // allows 4.9e-5.
          const double tolerance = 1e-6 * static_cast<double>(s.depth + 1);
          ASSERT_NEAR(set.buffer[static_cast<std::size_t>(j * set.stride + i)], want, tolerance) << i << "," << j;
          ASSERT_NEAR(added.buffer[static_cast<std::size_t>(j * added.stride + i)],
                      want + before.buffer[static_cast<std::size_t>(j * before.stride + i)], tolerance)
            << i << "," << j;
        }
      EXPECT_TRUE(set.padding_untouched());
      EXPECT_TRUE(added.padding_untouched());
    }
  }
}

TEST(Products, TheFasterBuildRunsWhereTheCpuHasIt)
{
#ifdef NAM_PRODUCTS_AVX2
  // With AVX2 compiled in, the runtime choice must match the CPU check; without it, the avx2 path
  // is never reported.
  EXPECT_EQ(nam::products::uses_avx2(), nam::cpu_has_avx2_fma());
#else
  EXPECT_FALSE(nam::products::uses_avx2());
#endif
}
