/*
 * Checks that the general WaveNet model, given a config and weights of the fixed shape, computes
 * the same output as the model made by a2_fast's create_a2_fast_config. expect_agreement builds
 * both for block sizes 1, 64 and 512, resets them at 48 kHz with prewarm off, and compares their
 * runs on one signal. One test uses random weights and also compares the general model with a
 * naive reference; the other reads every submodel out of the .nam files in TESSIVANE_MODELS_DIR.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nam/wavenet/a2_fast.h"
#include "nam/wavenet/model.h"
#include "tests/nam/a2_fixture.h"
#include "tests/nam/wavenet_fixture.h"

// The general model built for the fixed shape must compute what the fast path computes.
namespace
{
using nlohmann::json;

std::vector<json> embedded_submodels()
{
  std::vector<json> submodels;
  for (const auto& entry : std::filesystem::directory_iterator(TESSIVANE_MODELS_DIR))
  {
    if (entry.path().extension() != ".nam")
      continue;
    std::ifstream file(entry.path());
    const json model_file = json::parse(file);
    for (const auto& submodel : model_file.at("config").at("submodels"))
      submodels.push_back(submodel.at("model"));
  }
  return submodels;
}

void expect_agreement(const json& config, const std::vector<float>& weights, const std::vector<double>& signal)
{
  // A fresh pair of models for each block size, so nothing left by one run reaches the next.
  for (const int block : {1, 64, 512})
  {
    SCOPED_TRACE("block " + std::to_string(block));
    auto general = wavenet_test::general(config, weights);
    auto fast = nam::wavenet::a2_fast::create_a2_fast_config(config)->create(weights, 48000.0);
    ASSERT_NE(dynamic_cast<nam::wavenet::WaveNet*>(general.get()), nullptr);
    for (auto* model : {general.get(), fast.get()})
    {
      model->SetPrewarmOnReset(false);
      model->Reset(48000.0, 512);
    }
    wavenet_test::expect_close(wavenet_test::run(*general, signal, block), wavenet_test::run(*fast, signal, block));
  }
}
} // namespace

TEST(WaveNetAgreement, GeneralModelMatchesFastPathWithRandomWeights)
{
  for (const int channels : {3, 8})
  {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    const auto weights = a2_test::random_weights(channels, 41);
    const auto signal = a2_test::test_signal(4000, 7);
    // Random weights in every position: a wrong tap order or a transposed matrix shows here.
    const auto reference = a2_test::naive_reference(a2_test::read_params(channels, weights), signal);
    // A near-silent reference could match a broken model, so its peak must exceed 0.05 first.
    ASSERT_GT(wavenet_test::peak(reference), 0.05);
    auto general = wavenet_test::general(a2_test::a2_config(channels), weights);
    general->SetPrewarmOnReset(false);
    general->Reset(48000.0, 512);
    wavenet_test::expect_close(wavenet_test::run(*general, signal, 512), reference);
    expect_agreement(a2_test::a2_config(channels), weights, signal);
  }
}

TEST(WaveNetAgreement, GeneralModelMatchesFastPathWithEveryEmbeddedFile)
{
  const auto submodels = embedded_submodels();
  // The count is fixed, so a missing or added file fails here instead of quietly changing what is
  // covered.
  ASSERT_EQ(submodels.size(), 38u);
  const auto signal = a2_test::test_signal(2000, 8);
  for (const auto& submodel : submodels)
  {
    SCOPED_TRACE(submodel.at("config").at("layers").at(0).at("channels").dump() + " channels");
    expect_agreement(submodel.at("config"), submodel.at("weights").get<std::vector<float>>(), signal);
  }
}
