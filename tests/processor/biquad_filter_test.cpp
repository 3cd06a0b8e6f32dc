/*
 * Checks the peaking biquad stages against a double-precision cookbook reference. The processor's
 * prepareToPlay must install the low and mid peaks at three sample rates, both by coefficient and
 * by measured gain at each centre frequency. A filter fed the reference's float-rounded
 * coefficients must track the plain difference equation sample by sample and return to silence
 * after reset. Outputs within the snapping threshold must come out as exact zero, and that zero,
 * not the raw value, must be what feeds back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "processor/BiquadFilter.h"
#include "processor/PluginProcessor.h"
#include "cookbook_reference.h"

namespace
{
// Evaluates the transfer function on the unit circle with z1 standing for e^(-jω), ω =
// 2π·frequency/rate, so at 160 Hz and 48 kHz ω ≈ 0.0209 rad. The float coefficients are widened
// first, and the denominator's leading term is 1 because the coefficients are normalised by a0.
double gainDbAt(const BiquadFilter::Coefficients& c, double rate, double frequency)
{
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::acos(-1.0) * frequency / rate);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> h = (double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2)
                                 / (1.0 + double(c.a1) * z1 + double(c.a2) * z2);
  return 20.0 * std::log10(std::abs(h));
}

// Compares each of the five stored coefficients separately, so a failure names both the
// coefficient and the stage and rate in `what`.
void expectCoefficients(const BiquadFilter::Coefficients& c, const CookbookBiquad& e, const std::string& what)
{
  // Stored as float: a few float steps of the value near 1 or 2.
  constexpr double tolerance = 5e-7;
  EXPECT_NEAR(c.b0, e.b0, tolerance) << what;
  EXPECT_NEAR(c.b1, e.b1, tolerance) << what;
  EXPECT_NEAR(c.b2, e.b2, tolerance) << what;
  EXPECT_NEAR(c.a1, e.a1, tolerance) << what;
  EXPECT_NEAR(c.a2, e.a2, tolerance) << what;
}
} // namespace

TEST(BiquadFilter, PrepareInstallsTheTwoCookbookPeaks)
{
  struct Stage
  {
    const char* name;
    double frequency, gainDb;
  };
  const Stage stages[] = {{"low", 160.0, 2.5}, {"mid", 1390.0, -2.3}};
  for (double rate : {44100.0, 48000.0, 96000.0})
  {
    EqAudioProcessor p;
    p.prepareToPlay(rate, 512);
    const BiquadFilter* filters[] = {&p.lowPeakFilter, &p.midPeakFilter};
    // Index s pairs stages[s] with filters[s], so the two arrays must stay in the same
    // low-then-mid order.
    for (int s = 0; s < 2; ++s)
    {
      const auto what = std::string(stages[s].name) + " at " + std::to_string(rate);
      const auto c = filters[s]->getCoefficients();
      expectCoefficients(c, CookbookBiquad::peak(rate, stages[s].frequency, stages[s].gainDb), what);
      // Besides matching the formula, the filter must peak at the requested gain to within 0.01 dB
      // at its centre frequency.
      EXPECT_NEAR(gainDbAt(c, rate, stages[s].frequency), stages[s].gainDb, 0.01) << what;
    }
  }
}

TEST(BiquadFilter, PeakAmplitudeIsTheFloatOfBothStages)
{
  EXPECT_EQ(BiquadFilter::peakAmplitude(2.5), 1.1547820568084717f);
  EXPECT_EQ(BiquadFilter::peakAmplitude(-2.3), 0.875991702079773f);
}

TEST(BiquadFilter, FiltersLikeTheDifferenceEquation)
{
  auto reference = CookbookBiquad::peak(48000.0, 160.0, 2.5);
  const BiquadFilter::Coefficients c{float(reference.b0), float(reference.b1), float(reference.b2),
                                     float(reference.a1), float(reference.a2)};
  // The reference is rebuilt from the float-rounded coefficients, so the 1e-4 tolerance measures
  // only the filter's arithmetic and not coefficient rounding.
  reference = {c.b0, c.b1, c.b2, c.a1, c.a2};
  BiquadFilter filter;
  filter.setCoefficients(c);
  for (int i = 0; i < 2000; ++i)
  {
    // A slow half-amplitude sine with a unit impulse at sample 10 exercises both the steady
    // response and the transient.
    const double x = std::sin(0.01 * i) * 0.5 + (i == 10 ? 1.0 : 0.0);
    ASSERT_NEAR(filter.processSample(float(x)), reference.process(x), 1e-4) << i;
  }
  filter.reset();
  EXPECT_EQ(filter.processSample(0.0f), 0.0f) << "reset clears the state";
}

TEST(BiquadFilter, TinyOutputsSnapToZeroAndTheSnappedValueFeedsBack)
{
  // y[n] = x[n] + y[n-1]: an accumulator shows whether the snapped or the raw output was kept.
  BiquadFilter filter;
  // b0 = 1 and a1 = -1 give y[n] = x[n] + y[n-1], so each output exposes the state left by the
  // previous case.
  filter.setCoefficients({1.0f, 0.0f, 0.0f, -1.0f, 0.0f});
  struct Case
  {
    float x, y;
  };
  const Case cases[] = {
    {1e-8f, 0.0f},    // at the threshold: snapped
    {6e-9f, 0.0f},    // 6e-9 + 0, not 1.6e-8, since the state kept the snapped 0
    {-1e-8f, 0.0f},   // the threshold is on |y|
    {1.1e-8f, 1.1e-8f},
    {-1.1e-8f, 0.0f}, // 1.1e-8 - 1.1e-8
    {0.5f, 0.5f},
  };
  // The cases run in order on one filter, and each expected value depends on the state the case
  // before it left.
  for (const auto& c : cases)
    EXPECT_EQ(filter.processSample(c.x), c.y) << c.x;
}
