/*
 * Checks LanczosResampler from outside: the input it asks for per output, its output at arbitrary
 * and ring-wrapping read positions, its handling of fractional and invalid rates, and agreement of
 * each vector instruction set with the baseline. lanczos and interpolate recompute each output as
 * a plain 24-term sum, so the resampler's tables and ring are never used for the expected values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "dsp/resampling_test_support.h"

using resampling_test::Resampler;

namespace
{
// The kernel evaluated directly, without the tables.
double lanczos(double m)
{
  // At m = 0 the formula below is 0/0; its limit there is 1, and values this close are taken as
  // that limit.
  if (std::abs(m) < 1e-7)
    return 1.0;
  const double pi = 3.141592653589793;
  // The Lanczos window with a = 12; at any non-zero whole m, sin(pi m) is zero up to rounding, so
  // a read on a whole position returns a single input sample.
  return 12.0 * std::sin(pi * m) * std::sin(pi * m / 12.0) / (pi * pi * m * m);
}

// The resampler's output at input position p: the kernel centred on p - 1, zeros before the first
// sample.
double interpolate(const std::vector<double>& x, double p)
{
  const double centre = p - 1.0;
  double sum = 0.0;
  // For p = 5.3, centre is 4.3 and first is -7, so samples 0 to 16 are summed and the seven taps
  // before the first sample count as zero.
  const int first = static_cast<int>(std::floor(centre)) - 11;
  for (int s = std::max(first, 0); s <= first + 23 && s < static_cast<int>(x.size()); ++s)
    sum += lanczos(s - centre) * x[static_cast<std::size_t>(s)];
  return sum;
}
} // namespace

TEST(LanczosResampler, PrimingAmountsPerRate)
{
  struct Case
  {
    float hostRate;
    std::size_t modelSide; // model-rate samples the model-to-host stage needs for one output
    std::size_t hostSide;  // host samples the host-to-model stage needs to deliver those
  };
  // hostSide is what ResamplingContainer::Rebuild computes as hostPrime and reports as latency,
  // given a 48000 Hz model rate; as there, it is asked for modelSide outputs, so it depends on the
  // first figure.
  for (const Case& c : {Case{44100.0f, 15, 27}, Case{88200.0f, 14, 39}, Case{96000.0f, 14, 42},
                        Case{48000.0f, 15, 29}})
  {
    Resampler toHost(48000.0f, c.hostRate);
    Resampler toModel(c.hostRate, 48000.0f);
    EXPECT_EQ(toHost.SamplesRequired(1), c.modelSide) << c.hostRate;
    EXPECT_EQ(toModel.SamplesRequired(c.modelSide), c.hostSide) << c.hostRate;
  }
}

TEST(LanczosResampler, PushingSamplesRequiredLetsThatManyOutputsBeRead)
{
  const auto input = resampling_test::noise(4000, 3);
  std::vector<double> out(1000);
  double* outs[1] = {out.data()};
  for (const float rate : {44100.0f, 88200.0f, 96000.0f, 22050.0f})
  {
    Resampler r(rate, 48000.0f);
    std::size_t used = 0;
    // Each k pushes exactly SamplesRequired(k) further inputs and must then read all k outputs, so
    // an undercount shows as a short read; used tracks how far into the noise the pushes have
    // reached.
    for (const std::size_t k : {1, 5, 15, 100, 1, 333})
    {
      const std::size_t needed = r.SamplesRequired(k);
      const double* in[1] = {input.data() + used};
      r.PushSamples(in, static_cast<int>(needed));
      used += needed;
      EXPECT_EQ(r.PopSamples(outs, static_cast<int>(k)), static_cast<int>(k))
          << rate << " Hz, " << k;
    }
  }
}

TEST(LanczosResampler, OutputMatchesTheKernelEvaluatedDirectly)
{
  for (const float inRate : {44100.0f, 48000.0f, 96000.0f, 22050.0f})
  {
    Resampler r(inRate, 48000.0f);
    const auto input = resampling_test::noise(400, 11);
    const double* in[1] = {input.data()};
    r.PushSamples(in, static_cast<int>(input.size()));
    std::vector<double> out(800);
    double* outs[1] = {out.data()};
    const int count = r.PopSamples(outs, 800);
    ASSERT_GT(count, 150) << inRate;
    // At 96000 Hz step is 2, so output 3 is the kernel centred on input sample 5; at 48000 Hz
    // output k is input k - 1.
    const double step = inRate / 48000.0; // input samples per output sample
    for (int k = 0; k < count; ++k)
      ASSERT_NEAR(out[static_cast<std::size_t>(k)], interpolate(input, k * step), 1e-7)
          << inRate << " Hz, output " << k;
  }
}

TEST(LanczosResampler, ReadsBetweenTableRowsAndAcrossTheRingWrap)
{
  Resampler r(48000.0f, 48000.0f);
  // Park the write position just past the wrap so reads straddle it.
  const auto filler = std::vector<double>(Resampler::kRingSize - 100, 0.0);
  const double* fill[1] = {filler.data()};
  r.PushSamples(fill, static_cast<int>(filler.size()));
  const auto input = resampling_test::noise(200, 5);
  const double* in[1] = {input.data()};
  r.PushSamples(in, static_cast<int>(input.size()));

  std::vector<double> out(1);
  double* outs[1] = {out.data()};
  // The read sits at input position 200 - xBack; the fractional parts run from just above 0 to
  // just below 1, and reads about 100 back sit at the wrap.
  for (const double xBack : {150.0, 120.5, 101.25, 100.0001, 99.99999, 60.123456789, 30.0})
  {
    r.ReadSamples(xBack, outs, 0);
    EXPECT_NEAR(out[0], interpolate(input, 200.0 - xBack), 1e-7) << xBack;
  }
}

TEST(LanczosResampler, NonIntegralRateWarnsOncePerRateAndTruncates)
{
  testing::internal::CaptureStderr();
  Resampler fractional(44100.5f, 48000.0f);
  const std::string warned = testing::internal::GetCapturedStderr();
  // Matched byte for byte, including the rate as printed.
  EXPECT_EQ(warned, "Expected long-like sample rate; got 44100.5 instead! Truncating...\n");

  testing::internal::CaptureStderr();
  Resampler whole(44100.0f, 48000.0f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  const auto input = resampling_test::noise(3000, 2);
  const double* in[1] = {input.data()};
  std::vector<double> a(4000), b(4000);
  double* outA[1] = {a.data()};
  double* outB[1] = {b.data()};
  fractional.PushSamples(in, 3000);
  whole.PushSamples(in, 3000);
  const int countA = fractional.PopSamples(outA, 4000);
  ASSERT_EQ(countA, whole.PopSamples(outB, 4000));
  // Bitwise equality shows the 44100.5 resampler runs exactly as one built at 44100.
  for (int i = 0; i < countA; ++i)
    ASSERT_EQ(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)]) << i;
}

TEST(LanczosResampler, RejectsRatesWithoutAWholeNumberOfAtLeastOneHertz)
{
  const float inf = std::numeric_limits<float>::infinity();
  // Each value is tried as input and as output rate; 0.5 truncates below one hertz.
  for (const float bad : {0.0f, 0.5f, -44100.0f, std::nanf(""), inf, 3.0e9f})
  {
    for (const bool asInput : {true, false})
    {
      try
      {
        Resampler r(asInput ? bad : 48000.0f, asInput ? 48000.0f : bad);
        FAIL() << bad << " accepted";
      }
      catch (const std::invalid_argument& e)
      {
        EXPECT_STREQ(e.what(), "Sample rate out of range");
      }
    }
  }
}

TEST(LanczosResampler, EveryInstructionSetGivesTheBaselineOutput)
{
  using dsp::LanczosInstructions;
  const auto input = resampling_test::noise(6000, 8);
  const auto filler = std::vector<double>(Resampler::kRingSize - 2500, 0.0);
  for (const auto instructions : {LanczosInstructions::avx2, LanczosInstructions::avx512})
  {
    // Without CPU support, selecting the set must fail and leave the resampler on another set.
    if (!dsp::LanczosInstructionsSupported(instructions))
    {
      Resampler r(44100.0f, 48000.0f);
      EXPECT_FALSE(r.UseInstructions(instructions));
      EXPECT_NE(r.Instructions(), instructions);
      continue;
    }
    for (const float inRate : {44100.0f, 48000.0f, 96000.0f, 22050.0f})
    {
      Resampler baseline(inRate, 48000.0f);
      Resampler vector(inRate, 48000.0f);
      ASSERT_TRUE(baseline.UseInstructions(LanczosInstructions::baseline));
      ASSERT_TRUE(vector.UseInstructions(instructions));
      // Start near the end of the ring so that reads cross its wrap.
      std::vector<double> drained(2 * filler.size());
      double* drain[1] = {drained.data()};
      for (Resampler* r : {&baseline, &vector})
      {
        const double* fill[1] = {filler.data()};
        r->PushSamples(fill, static_cast<int>(filler.size()));
        // Draining everything the filler made available leaves the positions near the ring's end,
        // so the 6000 input samples then cross its wrap.
        r->PopSamples(drain, static_cast<int>(drained.size()));
      }
      std::vector<double> a(1000), b(1000);
      double* outA[1] = {a.data()};
      double* outB[1] = {b.data()};
      for (std::size_t start = 0; start < input.size(); start += 500)
      {
        const double* in[1] = {input.data() + start};
        baseline.PushSamples(in, 500);
        vector.PushSamples(in, 500);
        // Rebased after each push, as ProcessBlock does once per block.
        baseline.RebasePhases();
        vector.RebasePhases();
        const int count = baseline.PopSamples(outA, 1000);
        ASSERT_EQ(vector.PopSamples(outB, 1000), count);
        for (int i = 0; i < count; ++i)
          ASSERT_NEAR(b[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(i)], 1e-14)
              << static_cast<int>(instructions) << ", " << inRate << " Hz, sample " << start << " + " << i;
      }
    }
  }
}
