#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "dsp/resampling_test_support.h"

using namespace resampling_test;

namespace
{
struct ToneFit
{
  double amplitudeDb; // relative to the input amplitude
  double thdPlusNoiseDb;
};

// Least-squares fit of a sine and cosine at the known frequency; everything else is distortion
// and noise.
ToneFit fitTone(const std::vector<double>& y, std::size_t from, double cyclesPerSample,
                double inputAmplitude)
{
  const double w = 2.0 * 3.141592653589793 * cyclesPerSample;
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (std::size_t i = from; i < y.size(); ++i)
  {
    const double s = std::sin(w * static_cast<double>(i)), c = std::cos(w * static_cast<double>(i));
    ss += s * s;
    sc += s * c;
    cc += c * c;
    ys += y[i] * s;
    yc += y[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double residual = 0, signal = 0;
  for (std::size_t i = from; i < y.size(); ++i)
  {
    const double fit =
        a * std::sin(w * static_cast<double>(i)) + b * std::cos(w * static_cast<double>(i));
    residual += (y[i] - fit) * (y[i] - fit);
    signal += fit * fit;
  }
  return {20.0 * std::log10(std::hypot(a, b) / inputAmplitude),
          10.0 * std::log10(residual / signal)};
}

std::vector<double> impulse(std::size_t n)
{
  std::vector<double> v(n, 0.0);
  v[0] = 1.0;
  return v;
}
} // namespace

TEST(ResamplingContainer, LatencyIsTheHostSidePrimingPerRate)
{
  struct Case
  {
    double rate;
    int latency;
  };
  const Case cases[] = {{44100.0, 27}, {88200.0, 39}, {96000.0, 42}, {48000.0, 29}};
  Container reused(kModelRate);
  EXPECT_EQ(reused.GetLatency(), 0);
  for (const Case& c : cases)
  {
    Container fresh(kModelRate);
    fresh.Reset(c.rate, 512);
    EXPECT_EQ(fresh.GetLatency(), c.latency) << c.rate;
    reused.Reset(c.rate, 512);
    EXPECT_EQ(reused.GetLatency(), c.latency) << c.rate << " after a change of rate";
  }
}

TEST(ResamplingContainer, ImpulseAt44100PeaksTwoSamplesAfterTheLatency)
{
  const auto out = runFresh(44100.0, impulse(256), {64});
  const auto peak = std::max_element(out.begin(), out.end(),
                                     [](double a, double b) { return std::abs(a) < std::abs(b); });
  EXPECT_EQ(peak - out.begin(), 29);
  EXPECT_GT(*peak, 0.9);
}

TEST(ResamplingContainer, At48000OutputIsInputDelayedBy31Samples)
{
  const auto input = noise(20000, 7);
  const auto out = runFresh(48000.0, input, {512, 100, 7});
  // Whole-sample reads leave only the kernel's zero crossings, which sin() gives as ~1e-16.
  for (std::size_t i = 0; i < input.size(); ++i)
    ASSERT_NEAR(out[i], i < 31 ? 0.0 : input[i - 31], 1e-12) << i;
}

TEST(ResamplingContainer, At96000HostToModelKeepsEverySecondSampleUnfiltered)
{
  // Long enough for the host-side ring to wrap.
  const auto input = noise(300000, 9);
  std::vector<double> modelInput;
  modelInput.reserve(input.size());
  Container container(kModelRate);
  container.Reset(96000.0, 512);
  runInBlocks(container, input, {512, 33, 8192},
              [&modelInput](double** in, double** out, int n)
              {
                modelInput.insert(modelInput.end(), in[0], in[0] + n);
                identity(in, out, n);
              });
  ASSERT_GT(modelInput.size(), input.size() / 2 - 20);
  // Model sample k sits on host sample 2k - 15: 42 primed samples, 14 of them already read at
  // two per model sample, and the kernel's one-sample offset.
  for (std::size_t k = 8; k < modelInput.size(); ++k)
    ASSERT_NEAR(modelInput[k], input[2 * k - 15], 1e-12) << k;
  for (std::size_t k = 0; k < 8; ++k)
    ASSERT_NEAR(modelInput[k], 0.0, 1e-12) << k;
}

TEST(ResamplingContainer, SineAt44100KeepsItsAmplitudeWithLowDistortion)
{
  // The kernel's own interpolation error sets the floor: its gain varies with the fractional read
  // position by up to 9.2e-5 even at DC (-81 dB), and the variation grows towards the band edge.
  // The limits sit about 2 dB above what this kernel measures.
  struct Case
  {
    double frequency;
    double maxThdPlusNoiseDb;
  };
  const Case cases[] = {
      {100.0, -81.0}, {1000.0, -74.0}, {5000.0, -69.0}, {10000.0, -60.5}, {15000.0, -50.5}};
  const double amplitude = 0.5;
  for (const Case& c : cases)
  {
    std::vector<double> input(2 * 44100);
    for (std::size_t i = 0; i < input.size(); ++i)
      input[i] = amplitude *
                 std::sin(2.0 * 3.141592653589793 * c.frequency * static_cast<double>(i) / 44100.0);
    const auto out = runFresh(44100.0, input, {512});
    const ToneFit fit = fitTone(out, 4096, c.frequency / 44100.0, amplitude);
    std::printf("[ figures  ] %6.0f Hz: amplitude %+.4f dB, THD+N %.1f dB\n", c.frequency,
                fit.amplitudeDb, fit.thdPlusNoiseDb);
    EXPECT_LT(std::abs(fit.amplitudeDb), 0.1) << c.frequency;
    EXPECT_LT(fit.thdPlusNoiseDb, c.maxThdPlusNoiseDb) << c.frequency;
  }
}

TEST(ResamplingContainer, OutputDoesNotDependOnHowTheStreamIsBlocked)
{
  // Longer than the ring, so reads also cross its wrap.
  const auto input = noise(140000, 13);
  const std::vector<std::vector<int>> blockings = {
      {1}, {7}, {8192}, {0, 1, 8192, 3, 4096, 100, 8191, 2}};
  for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0, 22050.0, 192000.0, 32000.0})
  {
    testing::internal::CaptureStderr();
    const auto reference = runFresh(rate, input, {512});
    for (const auto& blocking : blockings)
    {
      const auto out = runFresh(rate, input, blocking);
      double worst = 0.0;
      for (std::size_t i = 0; i < input.size(); ++i)
        worst = std::max(worst, std::abs(out[i] - reference[i]));
      // Read positions are rounded relative to a write position that moves with the block size.
      EXPECT_LT(worst, 1e-9) << rate << " Hz, first block " << blocking.front();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << rate;
  }
}
