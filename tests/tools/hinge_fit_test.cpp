/*
 * Tests the piecewise-linear hinge fit of the chain's shaper and the builder that turns a fit and
 * a chain into fixed-shape WaveNet weights. It also checks the layout of the flat weight stream,
 * and that the evaluator agrees with the NAM runtime loading the same weights. The pipeline under
 * test is fitHinges, then buildBoostModel, then either evaluateFixedShape or waveNetModelObject
 * handed to nam::get_dsp.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "nam/loader.h"
#include "tools/model_files.h"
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
  // The lambdas hold chain by reference, so the problem must not outlive the chain; every use here
  // stays within the test's scope.
  p.target = [&chain](double u) { return chain.shaper(u); };
  p.curvature = [&chain](double u) { return chain.shaperCurvature(u); };
  p.hingesBelow = below;
  p.hingesAbove = above;
  return p;
}

// Hinges below zero may only bend up and hinges above zero only bend down, matching the clipper's
// curvature signs.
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
  // A slow sine multiplied by one whose phase grows with i², reaching ±5 and so beyond the fitted
  // range.
  for (int i = 0; i < 3000; ++i)
    u.push_back(5.0 * std::sin(0.0137 * i) * std::sin(0.00091 * i * i / 100.0));
  return u;
}
} // namespace

TEST(HingeFit, MoreHingesFitTheClipperBetter)
{
  const BoostChain chain(7.0);
  // Starting at 0 dB means even 5 hinges must fit below unity error, and each larger count must
  // improve strictly.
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
  // Constant upward curvature, so no hinge above zero can follow it with the right sign.
  p.curvature = [](double) { return 2.0; };
  p.hingesBelow = 12;
  p.hingesAbove = 12;
  const HingeFitResult r = fitHinges(p);
  expectSideSigns(r.fit);
  EXPECT_TRUE(std::isfinite(r.errorDb));
}

TEST(BoostModelBuilder, WeightsComputeTheChainWithTheFitAsItsShaper)
{
  // Exact but for the weights' float rounding: every filter of the chain is held by the network.
  const BoostChain chain(4.0);
  const struct
  {
    int channels;
    int below;
  } cases[] = {{3, 4}, {3, 9}, {8, 10}, {8, 30}};
  std::vector<double> u = probeInput();
  for (double& v : u)
    v *= 0.2;
  // Scales the probe to ±1 and then pads it with a constant 0.1, which adds a DC step.
  u.resize(9000, 0.1);
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.below) + " below");
    const NetworkLayout layout{c.channels};
    // The above count is whatever the layout has left after below, so the fit's size matches the
    // network.
    const HingeFit fit = fitHinges(shaperProblem(chain, c.below, layout.hingeCount() - c.below)).fit;
    const std::vector<double> y = evaluateFixedShape(buildBoostModel(fit, chain, layout), u);
    const std::vector<double> expected = chain.processWith(u, [&fit](double w) { return fit(w); });
    // The 3-channel head reads its lifted activations through 16 taps: from the first frame whose
    // taps all read processed frames.
    for (size_t t = kFixedHeadTaps - 1; t < u.size(); ++t)
      ASSERT_NEAR(y[t], expected[t], c.channels == 8 ? 2e-5 : 2e-4) << "frame " << t;
  }
}

TEST(BoostModelBuilder, EveryStageUsesTheConvolutionsAndTheOneByOnes)
{
  const BoostChain chain(4.0);
  for (int channels : {3, 8})
  {
    SCOPED_TRACE(channels);
    const NetworkLayout layout{channels};
    const FixedShapeModel model =
      buildBoostModel(fitHinges(shaperProblem(chain, 5, layout.hingeCount() - 5)).fit, chain, layout);
    for (int l = 0; l < kFixedShapeLayers; ++l)
    {
      SCOPED_TRACE(l);
      const model_files::LayerUse use = model_files::layerUse(model.layers[l]);
      EXPECT_TRUE(use.convolution);
      EXPECT_TRUE(use.mixing);
      // The filters reach back through the dilations; only the clipper's hinges read the present.
      EXPECT_EQ(use.past, l < kFirstClipperLayer || l >= kOutputCouplingLayer);
    }
  }
}

TEST(BoostModelBuilder, RefusesAFitOfTheWrongSize)
{
  const BoostChain chain(1.0);
  const NetworkLayout layout{3};
  // The counts add up to one hinge more than the layout holds, so the builder must throw.
  const HingeFit fit = fitHinges(shaperProblem(chain, 4, layout.hingeCount() - 3)).fit;
  EXPECT_THROW(buildBoostModel(fit, chain, layout), std::runtime_error);
}

TEST(FixedShapeModel, WeightCountsAndStreamRoundTrip)
{
  EXPECT_EQ(FixedShapeModel::weightCount(3), 1871);
  EXPECT_EQ(FixedShapeModel::weightCount(8), 12146);
  // Filling each weight with its own index makes every field read back as its position: rechannel
  // starts at 0, layer 0's conv at 3, and headScale is last at 1870.
  std::vector<float> stream(1871);
  for (size_t i = 0; i < stream.size(); ++i)
    stream[i] = static_cast<float>(i);
  const FixedShapeModel model = FixedShapeModel::fromWeightStream(3, stream);
  EXPECT_EQ(model.rechannel[0], 0.0f);
  EXPECT_EQ(model.layers[0].conv[0], 3.0f);
  EXPECT_EQ(model.headScale, 1870.0f);
  EXPECT_EQ(model.weightStream(), stream);
  // One weight short must be refused.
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
      // Linear congruential steps; the top 24 bits divided by 2^24 give [0, 1), which is then
      // mapped to [-0.15, 0.15).
      state = state * 1664525u + 1013904223u;
      w = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 0.3f;
    }
    const FixedShapeModel model = FixedShapeModel::fromWeightStream(channels, weights);
    const auto dsp = nam::get_dsp(nlohmann::json::parse(waveNetModelObject(model).text()), nam::DspLoadOptions{});
    // Without prewarm the runtime starts from zero history, as the evaluator does. Reset sizes it
    // for the whole 7000-frame signal, which is processed in one call.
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
