/*
 * Checks ResamplingContainer at its edges: a Reset that only clears, zero-frame and oversized
 * blocks, fractional and rejected rates, padding of starved output, and that ProcessBlock
 * allocates nothing once Reset has sized its buffers. Most tests compare output bit for bit with a
 * run that skipped the edge case, so any state it disturbed shows as a difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "dsp/resampling_test_support.h"
#include "support/alloc_counter.h"

using namespace resampling_test;

namespace
{
// An ASSERT here returns only from this helper, stopping at the first mismatch.
void expectSame(const std::vector<double>& a, const std::vector<double>& b, const char* what)
{
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i)
    ASSERT_EQ(a[i], b[i]) << what << ", sample " << i;
}
} // namespace

TEST(ResamplingContainer, ResetAtTheSameRateOnlyClears)
{
  // 1000 host samples leave the phases where a fresh prime does not, so a rebuild would show.
  const auto history = noise(1000, 1);
  const auto probe = noise(3000, 2);

  Container cleared(kModelRate);
  cleared.Reset(44100.0, 512);
  runInBlocks(cleared, history, {512});
  testing::internal::CaptureStderr();
  // Same rate as the last rebuild, so Reset takes the Clear branch: no new resamplers, no priming,
  // and latencySamples kept.
  cleared.Reset(44100.0, 512);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(cleared.GetLatency(), 27);
  const auto afterClear = runInBlocks(cleared, probe, {512});

  // Same phases and nothing in the rings: the same length of silence instead of the history.
  Container silent(kModelRate);
  silent.Reset(44100.0, 512);
  runInBlocks(silent, std::vector<double>(history.size(), 0.0), {512});
  expectSame(afterClear, runInBlocks(silent, probe, {512}), "cleared vs silent history");

  const auto afterRebuild = runFresh(44100.0, probe, {512});
  double difference = 0.0;
  for (std::size_t i = 0; i < probe.size(); ++i)
    difference = std::max(difference, std::abs(afterRebuild[i] - afterClear[i]));
  // The rebuilt run starts from freshly primed phases, so its output must differ measurably or the
  // test could not tell the two branches apart.
  EXPECT_GT(difference, 1e-6) << "the probe cannot tell a clear from a rebuild";
}

TEST(ResamplingContainer, ZeroFrameBlockChangesNothing)
{
  const auto input = noise(5000, 4);
  Container container(kModelRate);
  container.Reset(44100.0, 512);
  runInBlocks(container, std::vector<double>(input.begin(), input.begin() + 1000), {512});

  int calls = 0;
  double untouched = 123.0;
  const double* in[1] = {input.data()};
  double* out[1] = {&untouched};
  testing::internal::CaptureStderr();
  // With 0 frames nothing is pushed; if a sample is ready, wanted is ceil(0 / ratio) = 0, so the
  // loop pops 0, calls func once with 0 and stops on count == 0; the final pop yields 0, equal to
  // numFrames, so nothing is padded or printed.
  container.ProcessBlock(in, out, 0,
                         [&calls](double** i, double** o, int n)
                         {
                           ++calls;
                           EXPECT_EQ(n, 0);
                           identity(i, o, n);
                         });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Zero calls when the host-to-model stage needs more input first, one otherwise.
  EXPECT_LE(calls, 1);
  EXPECT_EQ(untouched, 123.0);

  const auto rest = std::vector<double>(input.begin() + 1000, input.end());
  const auto withZeroBlock = runInBlocks(container, rest, {512});
  Container plain(kModelRate);
  plain.Reset(44100.0, 512);
  runInBlocks(plain, std::vector<double>(input.begin(), input.begin() + 1000), {512});
  expectSame(withZeroBlock, runInBlocks(plain, rest, {512}), "after a 0-frame block");
}

TEST(ResamplingContainer, NonIntegralRateWarnsOncePerResamplerAndRunsAtTheTruncatedRate)
{
  Container fractional(kModelRate);
  testing::internal::CaptureStderr();
  fractional.Reset(44100.5, 512);
  // The first Reset builds two resamplers, each given 44100.5 and each warning; the second equals
  // hostRate, which keeps 44100.5 unrounded, so it only clears and adds no line.
  fractional.Reset(44100.5, 512);
  const std::string line = "Expected long-like sample rate; got 44100.5 instead! Truncating...\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
  // The latency for 44100, the truncated rate.
  EXPECT_EQ(fractional.GetLatency(), 27);

  const auto input = noise(30000, 5);
  testing::internal::CaptureStderr();
  const auto out = runInBlocks(fractional, input, {512, 8192, 1});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  expectSame(out, runFresh(44100.0, input, {512, 8192, 1}), "44100.5 vs 44100");
}

TEST(ResamplingContainer, ShortfallIsReportedAndPaddedWithTheLastSample)
{
  std::vector<double> block = {0.25, -0.5, 9.0, 9.0, 9.0};
  double* out[1] = {block.data()};
  testing::internal::CaptureStderr();
  // Slots 2 to 4 take the last produced value, -0.5; the message has no space before the expected
  // count, as in the code's literal.
  Container::PadShortfall(out, 2, 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Did not yield enough samples (2) to provide the required output buffer (expected5)! "
            "Filling with last sample...\n");
  EXPECT_EQ(block, (std::vector<double>{0.25, -0.5, -0.5, -0.5, -0.5}));

  testing::internal::CaptureStderr();
  // With nothing produced the fill is zero, over the first three slots only.
  Container::PadShortfall(out, 0, 3);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(block, (std::vector<double>{0.0, 0.0, 0.0, -0.5, -0.5}));
}

TEST(ResamplingContainer, BlockAboveTheInternalSizeIsRefused)
{
  const auto input = noise(8193, 6);
  std::vector<double> output(input.size());
  const double* in[1] = {input.data()};
  double* out[1] = {output.data()};
  for (const double rate : {44100.0, 48000.0, 96000.0})
  {
    Container container(kModelRate);
    container.Reset(rate, 512);
    bool called = false;
    try
    {
      // wanted, ceil(8193 / hostToModelRatio), exceeds encapsulatedBlockSize, ceil(8192 /
      // hostToModelRatio), at each rate here; the throw comes before the loop, so the callback
      // never runs.
      container.ProcessBlock(in, out, 8193, [&called](double**, double**, int) { called = true; });
      FAIL() << rate;
    }
    catch (const std::runtime_error& e)
    {
      EXPECT_STREQ(
          e.what(),
          "Got more encapsulated samples than the encapsulated DSP is prepared to handle!");
    }
    EXPECT_FALSE(called) << rate;
  }
}

TEST(ResamplingContainer, RejectedRateLeavesTheContainerWorking)
{
  // Split on a block boundary so both runs see the same blocks.
  const auto input = noise(4096, 10);
  const double inf = std::numeric_limits<double>::infinity();
  // Some values fail Rebuild's own range checks; others, such as infinity, pass them and are
  // refused by the Resampler constructor with the same message. Either way the throw comes before
  // any member changes.
  for (const double bad : {0.0, -44100.0, 0.5, std::nan(""), inf, 1.0, 3.0e7, 3.0e9})
  {
    Container container(kModelRate);
    container.Reset(44100.0, 512);
    const auto before =
        runInBlocks(container, std::vector<double>(input.begin(), input.begin() + 1024), {512});
    try
    {
      container.Reset(bad, 512);
      FAIL() << bad << " accepted";
    }
    catch (const std::invalid_argument& e)
    {
      EXPECT_STREQ(e.what(), "Sample rate out of range") << bad;
    }
    EXPECT_EQ(container.GetLatency(), 27) << bad;
    const auto after =
        runInBlocks(container, std::vector<double>(input.begin() + 1024, input.end()), {512});
    auto joined = before;
    joined.insert(joined.end(), after.begin(), after.end());
    // The joined output must equal runFresh over the whole input at 44100.
    expectSame(joined, runFresh(44100.0, input, {512}), "after a rejected rate");
  }
}

TEST(ResamplingContainer, ProcessingAllocatesNothing)
{
  // Shaped like the model engine's route: a callback capturing one reference.
  struct Model
  {
    void process(double** in, double** out, int n) { identity(in, out, n); }
  } model;
  const auto input = noise(30000, 12);
  std::vector<double> output(input.size());
  Container container(kModelRate);
  container.Reset(44100.0, 512);

  std::size_t allocations = 0;
  {
    AllocationCounter counter;
    // Sixteen 512-frame blocks, then one at the 8192 limit, where wanted reaches
    // encapsulatedBlockSize; the buffers these calls use were sized by Reset outside the counted
    // scope.
    for (std::size_t start = 0; start + 512 <= 8192; start += 512)
    {
      const double* in[1] = {input.data() + start};
      double* out[1] = {output.data() + start};
      container.ProcessBlock(in, out, 512,
                             [&model](double** i, double** o, int n) { model.process(i, o, n); });
    }
    // The longest call the container takes.
    const double* in[1] = {input.data() + 8192};
    double* out[1] = {output.data() + 8192};
    // Each call's std::function is built from the lambda inside the counted scope, so its
    // construction counts too.
    container.ProcessBlock(in, out, 8192,
                           [&model](double** i, double** o, int n) { model.process(i, o, n); });
    allocations = counter.count();
  }
  EXPECT_EQ(allocations, 0u);
}
