#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "nam/loader.h"
#include "tools/model_generator/boost_chain.h"
#include "tools/model_generator/boost_model_builder.h"
#include "tools/model_generator/fixed_shape_evaluator.h"
#include "tools/model_generator/hinge_fit.h"
#include "tools/model_generator/model_file.h"

using namespace modelgen;

namespace
{
HingeFitProblem shaperProblem(const BoostChain& chain, int below, int above)
{
  HingeFitProblem p;
  p.target = [&chain](double u) { return chain.shaper(u); };
  p.curvature = [&chain](double u) { return chain.shaperCurvature(u); };
  p.hingesBelow = below;
  p.hingesAbove = above;
  return p;
}

void expectSideSigns(const HingeFit& fit)
{
  for (const auto& h : fit.below)
  {
    EXPECT_LT(h.position, 0.0);
    EXPECT_GE(h.coefficient, 0.0);
  }
  for (const auto& h : fit.above)
  {
    EXPECT_GT(h.position, 0.0);
    EXPECT_LE(h.coefficient, 0.0);
  }
}

// Inputs across and beyond the fitted range, with steps and repeats.
std::vector<double> probeInput()
{
  std::vector<double> u;
  for (int i = 0; i < 3000; ++i)
    u.push_back(5.0 * std::sin(0.0137 * i) * std::sin(0.00091 * i * i / 100.0));
  return u;
}
} // namespace

TEST(HingeFit, MoreHingesFitTheClipperBetter)
{
  const BoostChain chain(7.0);
  double last = 0.0;
  for (int hinges : {5, 10, 20, 40, 80})
  {
    SCOPED_TRACE(hinges);
    const HingeFitResult r = fitHinges(shaperProblem(chain, hinges, hinges));
    ASSERT_EQ(r.fit.below.size(), static_cast<size_t>(hinges));
    ASSERT_EQ(r.fit.above.size(), static_cast<size_t>(hinges));
    expectSideSigns(r.fit);
    EXPECT_LT(r.errorDb, last);
    last = r.errorDb;
  }
  EXPECT_LT(last, -80.0);
}

TEST(HingeFit, HingesThatWouldBendTheWrongWayAreDropped)
{
  // A parabola bends up on both sides; the hinges above zero may only bend down.
  HingeFitProblem p;
  p.target = [](double u) { return u * u; };
  p.curvature = [](double) { return 2.0; };
  p.hingesBelow = 12;
  p.hingesAbove = 12;
  const HingeFitResult r = fitHinges(p);
  expectSideSigns(r.fit);
  EXPECT_TRUE(std::isfinite(r.errorDb));
}

TEST(BoostModelBuilder, WeightsComputeExactlyTheFitThroughTheToneAndScale)
{
  const BoostChain chain(4.0);
  for (ChannelSplit split : {ChannelSplit{3, 1}, ChannelSplit{3, 2}, ChannelSplit{8, 3}, ChannelSplit{8, 6}})
  {
    SCOPED_TRACE(std::to_string(split.channels) + " channels, " + std::to_string(split.positiveChannels) + " positive");
    const HingeFit fit = fitHinges(shaperProblem(chain, split.hingesBelow(), split.hingesAbove())).fit;
    const FixedShapeModel model = buildBoostModel(fit, chain, split);
    const std::vector<double> u = probeInput();
    const std::vector<double> y = evaluateFixedShape(model, u);
    // From the first frame whose head taps all read processed frames.
    for (size_t t = BoostChain::kToneTaps - 1; t < u.size(); ++t)
    {
      double expected = 0.0;
      for (int n = 0; n < BoostChain::kToneTaps; ++n)
        expected += chain.toneTaps()[n] * fit(u[t - n]);
      ASSERT_NEAR(y[t], chain.outputScale() * expected, 2e-5) << "frame " << t;
    }
  }
}

TEST(BoostModelBuilder, RefusesAFitOfTheWrongSize)
{
  const BoostChain chain(1.0);
  const ChannelSplit split{3, 1};
  const HingeFit fit = fitHinges(shaperProblem(chain, split.hingesBelow() + 1, split.hingesAbove() - 1)).fit;
  EXPECT_THROW(buildBoostModel(fit, chain, split), std::runtime_error);
}

TEST(FixedShapeModel, WeightCountsAndStreamRoundTrip)
{
  EXPECT_EQ(FixedShapeModel::weightCount(3), 1871);
  EXPECT_EQ(FixedShapeModel::weightCount(8), 12146);
  std::vector<float> stream(1871);
  for (size_t i = 0; i < stream.size(); ++i)
    stream[i] = static_cast<float>(i);
  const FixedShapeModel model = FixedShapeModel::fromWeightStream(3, stream);
  EXPECT_EQ(model.rechannel[0], 0.0f);
  EXPECT_EQ(model.layers[0].conv[0], 3.0f);
  EXPECT_EQ(model.headScale, 1870.0f);
  EXPECT_EQ(model.weightStream(), stream);
  stream.pop_back();
  EXPECT_THROW(FixedShapeModel::fromWeightStream(3, stream), std::runtime_error);
}

TEST(FixedShapeEvaluator, AgreesWithTheRuntimeOnArbitraryWeights)
{
  // Every tensor random, so tap order, dilations, residual and head order all matter.
  for (int channels : {3, 8})
  {
    SCOPED_TRACE(channels);
    std::vector<float> weights(FixedShapeModel::weightCount(channels));
    unsigned state = 12345u;
    for (float& w : weights)
    {
      state = state * 1664525u + 1013904223u;
      w = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 0.3f;
    }
    const FixedShapeModel model = FixedShapeModel::fromWeightStream(channels, weights);
    const auto dsp = nam::get_dsp(nlohmann::json::parse(waveNetModelObject(model).text()), nam::DspLoadOptions{});
    dsp->SetPrewarmOnReset(false);
    dsp->Reset(48000.0, 7000);
    std::vector<double> u = probeInput();
    u.resize(7000, 0.3);
    std::vector<double> out(u.size());
    double* in = u.data();
    double* o = out.data();
    dsp->process(&in, &o, static_cast<int>(u.size()));
    const std::vector<double> expected = evaluateFixedShape(model, u);
    for (size_t t = 0; t < u.size(); ++t)
      ASSERT_NEAR(out[t], expected[t], 1e-4 * (1.0 + std::fabs(expected[t]))) << "frame " << t;
  }
}
