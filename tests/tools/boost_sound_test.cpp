/*
 * Compares the committed model files with the reference BoostChain at every setting. It checks
 * each submodel's error on a level sweep and on the fit test set, requires level and harmonics to
 * rise with the setting, and checks that the models add no DC. model_files loads each file and
 * runs it in blocks at 48 kHz.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tools/model_files.h"
#include "tools/model_generator/boost_chain.h"
#include "tools/model_generator/signal_measures.h"
#include "tools/model_generator/test_signals.h"

using model_files::gainOf;
using model_files::kSettings;

namespace
{
// Half a second at the 48 kHz rate that run uses.
constexpr int kSineFrames = 24000;
// The head's 15 frames of history hold the sine's start; measure after them.
constexpr size_t kSettled = 480;

// Builds a fresh 1 kHz sine at -12 dB on every call.
std::vector<double> sineAtMinus12() { return modelgen::sine(1000.0, -12.0, kSineFrames); }
} // namespace

TEST(BoostSound, ModelsFollowTheReferenceChainAtEverySetting)
{
  const std::vector<double> sweep = modelgen::levelSweep();
  const struct
  {
    int submodel;
    double limitDb;
  } cases[] = {{0, -30.0}, {1, -40.0}};
  for (int s = 0; s < kSettings; ++s)
  {
    const std::vector<double> reference = modelgen::BoostChain(gainOf(s)).process(sweep);
    for (const auto& c : cases)
    {
      SCOPED_TRACE("gain " + std::to_string(gainOf(s)) + ", submodel " + std::to_string(c.submodel));
      const auto model = model_files::loadSubmodel(s, c.submodel);
      EXPECT_LT(modelgen::errorDb(model_files::run(*model, sweep), reference), c.limitDb);
    }
  }
}

TEST(BoostSound, EveryFileFitsTheChainOnPhrasesSinesAndSweeps)
{
  // The error budget: 8 channels 30 dB below the chain's output, 3 channels 20 dB.
  const std::vector<double> set = modelgen::fitTestSet();
  // Indexed by submodel, so submodel 0 is allowed -20 dB and submodel 1 -30 dB.
  const double limitDb[] = {-20.0, -30.0};
  for (int s = 0; s < kSettings; ++s)
  {
    const std::vector<double> reference = modelgen::BoostChain(gainOf(s)).process(set);
    for (int submodel : {0, 1})
    {
      SCOPED_TRACE("gain " + std::to_string(gainOf(s)) + ", submodel " + std::to_string(submodel));
      const auto model = model_files::loadSubmodel(s, submodel);
      EXPECT_LT(modelgen::errorDb(model_files::run(*model, set), reference), limitDb[submodel]);
    }
  }
}

TEST(BoostSound, LevelAndHarmonicsRiseWithTheSetting)
{
  // Starting at -1e9 lets the first setting pass. Each later setting must beat the previous one
  // strictly on both measures, using the full container rather than one submodel.
  double lastLevel = -1e9, lastHarmonics = -1e9;
  for (int s = 0; s < kSettings; ++s)
  {
    SCOPED_TRACE(gainOf(s));
    const auto model = model_files::loadContainer(s);
    const std::vector<double> out = model_files::run(*model, sineAtMinus12());
    const double level = modelgen::rmsDb(out, kSettled);
    const double harmonics = modelgen::harmonicContentDb(out, 1000.0, kSettled);
    EXPECT_GT(level, lastLevel);
    EXPECT_GT(harmonics, lastHarmonics);
    lastLevel = level;
    lastHarmonics = harmonics;
  }
}

TEST(BoostSound, ModelsAddNoDcOfTheirOwn)
{
  // -60 dB, which is 0.001 in linear terms.
  const double limit = std::pow(10.0, -60.0 / 20.0);
  const std::vector<double> silence(4 * model_files::kBlock, 0.0);
  for (int s = 0; s < kSettings; ++s)
  {
    SCOPED_TRACE(gainOf(s));
    const auto model = model_files::loadContainer(s);
    for (double y : model_files::run(*model, silence))
      ASSERT_LT(std::fabs(y), limit);

    // The asymmetric clipper itself makes a signal-dependent offset, as the pedal's clipping stage
    // does; the model must not add one beyond it.
    const std::vector<double> out = model_files::run(*model, sineAtMinus12());
    const std::vector<double> reference = modelgen::BoostChain(gainOf(s)).process(sineAtMinus12());
    // The mean of the model's output minus the reference cancels the clipper's own offset, so only
    // offset the model adds remains.
    double offset = 0.0;
    for (size_t i = kSettled; i < out.size(); ++i)
      offset += out[i] - reference[i];
    EXPECT_LT(std::fabs(offset / (out.size() - kSettled)), limit);
  }
}
