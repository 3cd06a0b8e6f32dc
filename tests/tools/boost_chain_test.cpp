/*
 * Tests the reference boost chain that the model generator fits: the asymmetric clipper and its
 * curvature, the drive law across settings, the tone filter, the two coupling high-passes, the
 * pre-emphasis and the whole process path. Filters are judged through responseDb, which evaluates
 * their taps at 48 kHz. Whole-chain tests run generated sines through a BoostChain and measure the
 * result with the signal_measures helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "tools/model_generator/boost_chain.h"
#include "tools/model_generator/signal_measures.h"
#include "tools/model_generator/test_signals.h"

using modelgen::BoostChain;

namespace
{
// Evaluates the taps' frequency response at hz for a 48 kHz rate as the magnitude of sum
// h[n]·e^(-j·2π·hz·n/48000), in dB. For example, taps {0.5, 0.5} give 0 dB at 0 Hz and cancel at
// 24 kHz, where the log of zero is minus infinity.
double responseDb(const std::vector<double>& h, double hz)
{
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < h.size(); ++n)
    sum += h[n] * std::polar(1.0, -2.0 * M_PI * hz * n / 48000.0);
  return 20.0 * std::log10(std::abs(sum));
}

// Copies the tone taps into a std::vector because responseDb takes one.
double toneGainDb(const BoostChain& chain, double hz)
{
  return responseDb(std::vector<double>(chain.toneTaps().begin(), chain.toneTaps().end()), hz);
}
} // namespace

// The clipper passes zero exactly and tiny signals unchanged, so it adds no gain or offset at low
// level. Large inputs settle at +1 above and at -kNegativeCeiling below.
TEST(BoostChain, ClipperIsSmoothThroughZeroAndSaturatesHigherBelow)
{
  EXPECT_EQ(BoostChain::clip(0.0), 0.0);
  for (double x : {1e-6, -1e-6})
    EXPECT_NEAR(BoostChain::clip(x), x, 1e-15);
  EXPECT_NEAR(BoostChain::clip(20.0), 1.0, 1e-12);
  EXPECT_NEAR(BoostChain::clip(-40.0), -BoostChain::kNegativeCeiling, 1e-9);
  // Softer below: the same input is clipped less.
  for (double x : {0.5, 1.0, 2.0})
    EXPECT_GT(-BoostChain::clip(-x), BoostChain::clip(x));
}

// Central second difference with h = 1e-4: its truncation and rounding errors stay far below the
// 1e-5 tolerance. The points skip zero, and the sign check requires curvature to be positive
// exactly on the negative side.
TEST(BoostChain, CurvatureIsTheClippersSecondDerivative)
{
  // Hinges are placed by this curvature, so a wrong one silently wastes them.
  const double h = 1e-4;
  for (double x : {-5.0, -2.0, -0.7, -0.1, 0.1, 0.7, 2.0, 5.0})
  {
    SCOPED_TRACE(x);
    const double numeric = (BoostChain::clip(x + h) - 2.0 * BoostChain::clip(x) + BoostChain::clip(x - h)) / (h * h);
    EXPECT_NEAR(BoostChain::clipCurvature(x), numeric, 1e-5);
    EXPECT_EQ(BoostChain::clipCurvature(x) > 0.0, x < 0.0);
  }
}

// Setting 1 sits at kBaseDrive, setting 10 sits kDriveRiseDb above it, and each half step between
// them must raise the drive strictly.
TEST(BoostChain, DriveStartsHighAndRisesWithEveryStep)
{
  // The processor cuts the lowest settings by 12 dB; the base drive makes most of that back.
  EXPECT_NEAR(BoostChain(1.0).driveDb(), 20.0 * std::log10(BoostChain::kBaseDrive), 1e-5);
  EXPECT_NEAR(BoostChain(10.0).driveDb() - BoostChain(1.0).driveDb(), BoostChain::kDriveRiseDb, 1e-5);
  for (double g = 1.5; g <= 10.0; g += 0.5)
    EXPECT_GT(BoostChain(g).drive(), BoostChain(g - 0.5).drive());
}

// Taps summing to one give exactly unity gain at DC.
TEST(BoostChain, ToneIsUnityAtDcAndRollsOffGentlyInTheTreble)
{
  const BoostChain chain(5.0);
  double sum = 0.0;
  for (double t : chain.toneTaps())
    sum += t;
  EXPECT_NEAR(sum, 1.0, 1e-6);
  EXPECT_NEAR(toneGainDb(chain, BoostChain::kToneCornerHz), -3.0, 0.1);
  EXPECT_GT(toneGainDb(chain, 1000.0), -0.3);
  // Starting at 0 dB means the 500 Hz point must already lie below unity, and every later 500 Hz
  // step must fall further.
  double last = 0.0;
  for (double hz = 500.0; hz < 24000.0; hz += 500.0)
  {
    EXPECT_LT(toneGainDb(chain, hz), last);
    last = toneGainDb(chain, hz);
  }
  EXPECT_LT(last, -15.0);
}

TEST(BoostChain, CouplingFiltersFollowTheirPrototypesAndBlockDc)
{
  const struct
  {
    const modelgen::FactoredHighPass& filter;
    double cornerHz;
    // Expected gain one decade below the corner.
    double decadeBelowDb; // the prototype's slope: 20 dB a decade for one pole, 40 for two
  } cases[] = {{BoostChain(1.0).inputCoupling(), BoostChain::kInputCouplingHz, -20.0},
               {BoostChain(1.0).outputCoupling(), BoostChain::kOutputCouplingHz, -40.0}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.cornerHz);
    // The impulse response sums to the DC gain, which must be near zero.
    const std::vector<double> h = c.filter.impulseResponse();
    double dc = 0.0;
    for (double v : h)
      dc += v;
    EXPECT_LT(std::fabs(dc), 1e-6);
    EXPECT_NEAR(responseDb(h, c.cornerHz), -3.0, 0.6);
    EXPECT_NEAR(responseDb(h, c.cornerHz / 10.0), c.decadeBelowDb, 3.0);
    for (double hz : {100.0, 1000.0, 10000.0})
      EXPECT_NEAR(responseDb(h, hz), 0.0, 0.3) << hz;
    EXPECT_LT(c.filter.fitErrorDb(), -20.0);
    // The factored form and the impulse response are the same filter.
    const std::vector<double> x = modelgen::sine(55.0, -6.0, 6000);
    const std::vector<double> y = c.filter.process(x);
    // Checks every 97th frame against direct convolution. n <= t keeps the sum causal at the start
    // of the signal.
    for (size_t t = 0; t < x.size(); t += 97)
    {
      double acc = 0.0;
      for (size_t n = 0; n < h.size() && n <= t; ++n)
        acc += h[n] * x[t - n];
      ASSERT_NEAR(y[t], acc, 1e-12) << t;
    }
  }
}

TEST(BoostChain, PreEmphasisLiftsTheTrebleAndLeavesTheBass)
{
  const BoostChain chain(5.5);
  auto gainDb = [&](double hz) {
    const std::vector<double> w = chain.preFilter(modelgen::sine(hz, 0.0, 24000));
    // Measures RMS after frame 12000 to skip the settling. Adding 3.0103 dB turns a 0 dBFS sine's
    // RMS (1/√2) back into peak gain, so a flat filter reads 0 dB.
    return modelgen::rmsDb(w, 12000) + 3.0103;
  };
  EXPECT_NEAR(gainDb(200.0), 0.0, 2.0);
  EXPECT_GT(gainDb(2000.0) - gainDb(200.0), 6.0);
  // Treble gain may not exceed 1 + 2·kEmphasis in linear terms, with 0.01 dB of slack.
  for (double hz : {5000.0, 10000.0, 15000.0, 20000.0})
    EXPECT_LT(gainDb(hz), 20.0 * std::log10(1.0 + 2.0 * BoostChain::kEmphasis) + 0.01) << hz;
}

TEST(BoostChain, HighsClipEarlierThanLows)
{
  // The reference for the plug-in's own measurement: boost 50, both sines at -24 dBFS.
  const BoostChain chain(5.5);
  const double low = modelgen::harmonicContentDb(chain.process(modelgen::sine(200.0, -24.0, 48000)), 200.0, 24000);
  const double high = modelgen::harmonicContentDb(chain.process(modelgen::sine(2000.0, -24.0, 48000)), 2000.0, 24000);
  EXPECT_GT(high - low, 6.0);
}

TEST(BoostChain, OutputHasNoDcWhateverTheInputCarries)
{
  // A 0 dBFS sine riding on a +0.3 offset, checked at the lowest and highest settings after the
  // first second.
  std::vector<double> x = modelgen::sine(1000.0, 0.0, 96000);
  for (double& v : x)
    v += 0.3;
  for (double g : {1.0, 10.0})
    EXPECT_LT(modelgen::dcDb(BoostChain(g).process(x), 48000), -80.0) << g;
}

TEST(BoostChain, LoudestSettingIsHeldByTheClipperWhenOverdriven)
{
  const BoostChain chain(10.0);
  auto peak = [&](double hz, double levelDb) {
    double p = 0.0;
    for (double y : chain.process(modelgen::sine(hz, levelDb, 9600)))
      p = std::max(p, std::fabs(y));
    return 20.0 * std::log10(p);
  };
  for (double hz : {82.0, 1000.0, 7000.0})
  {
    SCOPED_TRACE(hz);
    // A full-scale input peaks below +6 dBFS (the softer negative side and the output coupling's
    // overshoot pass full scale); 12 dB more input adds less than 1 dB.
    EXPECT_LT(peak(hz, 0.0), 6.0);
    // The peak must still reach half of outputScale, so the clipper holds the level rather than
    // muting it.
    EXPECT_GT(peak(hz, 0.0), 20.0 * std::log10(0.5 * chain.outputScale()));
    EXPECT_LT(peak(hz, 12.0) - peak(hz, 0.0), 1.0);
  }
}
