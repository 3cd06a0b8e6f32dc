#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "tools/model_generator/boost_chain.h"
#include "tools/model_generator/test_signals.h"

using modelgen::BoostChain;

namespace
{
double toneGainDb(const BoostChain& chain, double hz)
{
  std::complex<double> sum = 0.0;
  for (int n = 0; n < BoostChain::kToneTaps; ++n)
    sum += chain.toneTaps()[n] * std::polar(1.0, -2.0 * M_PI * hz * n / 48000.0);
  return 20.0 * std::log10(std::abs(sum));
}
} // namespace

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

TEST(BoostChain, DriveRisesFromZeroToThirtyDecibels)
{
  EXPECT_DOUBLE_EQ(BoostChain(1.0).drive(), 1.0);
  EXPECT_NEAR(20.0 * std::log10(BoostChain(10.0).drive()), 30.0, 1e-12);
  for (double g = 1.5; g <= 10.0; g += 0.5)
    EXPECT_GT(BoostChain(g).drive(), BoostChain(g - 0.5).drive());
}

TEST(BoostChain, ToneIsUnityAtDcAndRollsOffGentlyInTheTreble)
{
  const BoostChain chain(5.0);
  double sum = 0.0;
  for (double t : chain.toneTaps())
    sum += t;
  EXPECT_NEAR(sum, 1.0, 1e-12);
  EXPECT_NEAR(toneGainDb(chain, 7000.0), -3.0, 0.05);
  EXPECT_GT(toneGainDb(chain, 2000.0), -0.5);
  double last = 0.0;
  for (double hz = 500.0; hz < 24000.0; hz += 500.0)
  {
    EXPECT_LT(toneGainDb(chain, hz), last);
    last = toneGainDb(chain, hz);
  }
  EXPECT_LT(last, -9.0);
}

TEST(BoostChain, LoudestSettingStaysBelowFullScaleEvenWhenOverdriven)
{
  const BoostChain chain(10.0);
  const double ceiling = std::pow(10.0, BoostChain::kPeakCeilingDb / 20.0);
  for (double levelDb : {0.0, 12.0})
    for (double hz : {82.0, 1000.0, 7000.0})
    {
      const std::vector<double> out = chain.process(modelgen::sine(hz, levelDb, 4800));
      double peak = 0.0;
      for (double y : out)
        peak = std::max(peak, std::fabs(y));
      EXPECT_LE(peak, ceiling * (1.0 + 1e-12)) << hz << " Hz at " << levelDb << " dBFS";
      EXPECT_GT(peak, 0.8 * ceiling);
    }
}
