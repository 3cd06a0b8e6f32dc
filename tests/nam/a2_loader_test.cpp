/*
 * Checks how nam::get_dsp picks a model for WaveNet data of the fixed shape in a2_fixture.h. JSON
 * or a dspData record with 3 or 8 channels gives the fast model, as does a container holding both
 * sizes, and its output must match the naive reference; another channel count gives the general
 * WaveNet. It also checks the errors reported for a weight stream of the wrong length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "nam/loader.h"
#include "nam/wavenet/a2_fast_model.h"
#include "nam/wavenet/model.h"
#include "support/failure_of.h"
#include "tests/nam/a2_fixture.h"

namespace
{
using nlohmann::json;

// A WaveNet model file with the shared configuration and a 48 kHz sample rate.
json wavenet_file(int channels, const std::vector<float>& weights)
{
  return {{"version", "0.7.0"},
          {"architecture", "WaveNet"},
          {"config", a2_test::a2_config(channels)},
          {"weights", weights},
          {"sample_rate", 48000}};
}

std::vector<double> run_blocks(nam::DSP& model, const std::vector<double>& signal, int block)
{
  std::vector<double> in(signal), out(signal.size());
  for (std::size_t pos = 0; pos < signal.size(); pos += block)
  {
    double* i = in.data() + pos;
    double* o = out.data() + pos;
    model.process(&i, &o, static_cast<int>(std::min<std::size_t>(block, signal.size() - pos)));
  }
  return out;
}

void expect_matches_reference(nam::DSP& model, int channels, const std::vector<float>& weights)
{
  const auto signal = a2_test::test_signal(3000, 12);
  const auto want = a2_test::naive_reference(a2_test::read_params(channels, weights), signal);
  // Prewarm off, so the model starts from the zero history the reference assumes.
  model.SetPrewarmOnReset(false);
  model.Reset(48000.0, 256);
  const auto got = run_blocks(model, signal, 256);
  for (std::size_t t = 0; t < got.size(); ++t)
    ASSERT_NEAR(got[t], want[t], 1e-5 * (1.0 + std::abs(want[t]))) << "frame " << t;
}
} // namespace

TEST(A2Loader, WaveNetFileOfTheFixedShapeLoadsTheFastModel)
{
  for (const int channels : {3, 8})
  {
    SCOPED_TRACE(channels);
    const auto weights = a2_test::random_weights(channels, 31);
    auto file = wavenet_file(channels, weights);
    // Without a sample rate in the file the model reports -1.
    file.erase("sample_rate");
    auto model = nam::get_dsp(file, nam::DspLoadOptions{});
    EXPECT_EQ(model->_expected_sample_rate, -1.0);
    EXPECT_EQ(model->GetPrewarmSamples(), 6346);
    if (channels == 8)
      EXPECT_NE(dynamic_cast<nam::wavenet::a2_fast::A2FastModel<8>*>(model.get()), nullptr);
    else
      EXPECT_NE(dynamic_cast<nam::wavenet::a2_fast::A2FastModel<3>*>(model.get()), nullptr);
    expect_matches_reference(*model, channels, weights);
  }
}

TEST(A2Loader, RecordEntryTakesTheWeightsAndReportsStreamErrors)
{
  nam::dspData data;
  data.version = "0.7.0";
  data.architecture = "WaveNet";
  data.config = a2_test::a2_config(8);
  data.weights = a2_test::random_weights(8, 2);
  data.expected_sample_rate = 48000.0;
  auto model = nam::get_dsp(data, nam::DspLoadOptions{});
  // The record's weights are left empty after loading.
  EXPECT_TRUE(data.weights.empty());
  EXPECT_EQ(model->_expected_sample_rate, 48000.0);

  data.weights = a2_test::random_weights(8, 2);
  // One value short, so the stream runs out while reading the head scale.
  data.weights.pop_back();
  EXPECT_EQ(failure_of<std::runtime_error>([&] { nam::get_dsp(data, nam::DspLoadOptions{}); }),
            "A2FastModel: weight stream exhausted");
}

TEST(A2Loader, ContainerOfBothSizesRunsTheEightChannelModel)
{
  const auto small = a2_test::random_weights(3, 7);
  const auto large = a2_test::random_weights(8, 8);
  const json file = {
    {"version", "0.7.0"},
    {"architecture", "SlimmableContainer"},
    {"config",
     {{"submodels",
       json::array({{{"max_value", 0.5}, {"model", wavenet_file(3, small)}},
                    {{"max_value", 1.0}, {"model", wavenet_file(8, large)}}})}}},
    {"weights", json::array()},
    {"sample_rate", 48000}};
  auto model = nam::get_dsp(file, nam::DspLoadOptions{});
  EXPECT_EQ(model->GetPrewarmSamples(), 6346);
  // The comparison uses the 8-channel weights, so the container must run the larger submodel.
  expect_matches_reference(*model, 8, large);
}

TEST(A2Loader, OtherWaveNetShapesLoadTheGeneralModel)
{
  auto file = wavenet_file(8, a2_test::random_weights(8, 1));
  file["config"]["layers"][0]["channels"] = 4;
  file["config"]["layers"][0]["bottleneck"] = 4;
  // The weights were generated for 8 channels, 12146 values, while 4 channels need 16 * 156 + 23 *
  // 28 + 4 + 64 + 2 = 3210.
  EXPECT_EQ(failure_of<std::runtime_error>([&] { nam::get_dsp(file, nam::DspLoadOptions{}); }),
            "Weight mismatch: assigned 3210 weights, but 12146 were provided.");

  file["weights"] = std::vector<float>(3210, 0.01f);
  auto model = nam::get_dsp(file, nam::DspLoadOptions{});
  EXPECT_NE(dynamic_cast<nam::wavenet::WaveNet*>(model.get()), nullptr);
  // The general model reports one frame more than the fast model's 6346.
  EXPECT_EQ(model->GetPrewarmSamples(), 6347);
}
