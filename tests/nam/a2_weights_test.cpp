/*
 * Loads fast A2 models from flat weight vectors and checks how create consumes the stream. load
 * turns a fixture config into an A2FastConfig through create_a2_fast_config and calls create with
 * the weights and the rate, and failure turns a runtime_error into its message or "loaded". The
 * tests pin the exact stream length for 3 and 8 channels, the untouched state of a freshly loaded
 * model, where each tensor lands in storage, that the head scale comes from the stream rather than
 * the config, and which configs and channel counts are refused.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "nam/wavenet/a2_fast.h"
#include "nam/wavenet/a2_fast_model.h"
#include "tests/nam/a2_fixture.h"

namespace
{
using nam::wavenet::a2_fast::A2FastModel;

// The rate defaults to 48 kHz; the weights vector is moved into create.
std::unique_ptr<nam::DSP> load(int channels, std::vector<float> weights, double rate = 48000.0)
{
  return nam::wavenet::a2_fast::create_a2_fast_config(a2_test::a2_config(channels))->create(std::move(weights), rate);
}

std::string failure(int channels, std::vector<float> weights)
{
  // Only runtime_error is caught; any other exception escapes and fails the test.
  try
  {
    load(channels, std::move(weights));
  }
  catch (const std::runtime_error& e)
  {
    return e.what();
  }
  return "loaded";
}
} // namespace

TEST(A2FastWeights, StreamLengthMustMatchExactly)
{
  // Counts follow the layout walked below: M rechannel weights, then per layer M*M*k conv weights
  // plus 3M + M*M, then 16M head weights, the head bias and the scale. With k summing to 156 over
  // 23 layers that is 179M² + 86M + 2; M = 8 gives 11456 + 688 + 2 = 12146, and M = 3 gives 1611 +
  // 258 + 2 = 1871.
  for (const auto& [channels, count] : {std::pair{3, 1871}, {8, 12146}})
  {
    SCOPED_TRACE(channels);
    EXPECT_EQ(a2_test::random_weights(channels, 1).size(), static_cast<std::size_t>(count));
    EXPECT_EQ(failure(channels, std::vector<float>(count, 0.1f)), "loaded");
    EXPECT_EQ(failure(channels, std::vector<float>(count - 1, 0.1f)), "A2FastModel: weight stream exhausted");
    EXPECT_EQ(failure(channels, {}), "A2FastModel: weight stream exhausted");
    // Too few floats, none included, all give the same exhausted message; an excess is counted in
    // the message, one extra giving 1.
    EXPECT_EQ(failure(channels, std::vector<float>(count + 1, 0.1f)), "A2FastModel: weight stream has 1 trailing bytes");
    EXPECT_EQ(failure(channels, std::vector<float>(count + 5, 0.1f)), "A2FastModel: weight stream has 5 trailing bytes");
  }
}

TEST(A2FastWeights, LoadedModelIsFreshAndReadyForReset)
{
  // -1.0 is stored as given, so create does not check the rate it is handed.
  for (const double rate : {48000.0, -1.0})
  {
    auto model = load(8, a2_test::random_weights(8, 3), rate);
    EXPECT_EQ(model->_expected_sample_rate, rate);
    EXPECT_EQ(model->_in_channels, 1);
    EXPECT_EQ(model->_out_channels, 1);
    EXPECT_EQ(model->_max_buffer_size, 0);
    EXPECT_FALSE(model->_has_external_sample_rate);
    EXPECT_TRUE(model->_prewarm_on_reset);
    // 3 and 8 channels give the same prewarm length.
    EXPECT_EQ(model->GetPrewarmSamples(), 6346);
    // Ring buffers start empty: a loaded model holds no processing state yet.
    EXPECT_TRUE(dynamic_cast<A2FastModel<8>&>(*model)._layers[0].ring.empty());
  }
  EXPECT_EQ(load(3, a2_test::random_weights(3, 3))->GetPrewarmSamples(), 6346);
}

// Stream order is out, in, tap; storage is tap-major column-major matrices (and tap-major head).
TEST(A2FastWeights, TensorsLandWhereTheKernelsReadThem)
{
  constexpr int M = 8;
  const auto w = a2_test::random_weights(M, 4);
  auto model = load(M, w);
  const auto& fast = dynamic_cast<A2FastModel<M>&>(*model);

  for (int c = 0; c < M; ++c)
    EXPECT_EQ(fast._rechannel_weight[c], w[c]);
  // Stream offset just past the M rechannel weights.
  std::size_t pos = M;
  for (int i = 0; i < 23; ++i)
  {
    SCOPED_TRACE(i);
    const auto& layer = fast._layers[i];
    const int k = layer.kernel_size;
    // Stream order (o, j, tap) becomes, for each tap, a column-major M×M matrix with output o as
    // row and input j as column. For M = 8, o = 1, j = 2, tap = 0, stream pos + 10k lands at
    // storage index 17.
    for (int o = 0; o < M; ++o)
      for (int j = 0; j < M; ++j)
        for (int tap = 0; tap < k; ++tap)
          ASSERT_EQ(layer.conv_weight[tap * M * M + j * M + o], w[pos + (o * M + j) * k + tap]);
    pos += static_cast<std::size_t>(M * M * k);
    for (int o = 0; o < M; ++o)
    {
      EXPECT_EQ(layer.conv_bias[o], w[pos + o]);
      EXPECT_EQ(layer.mixin_weight[o], w[pos + M + o]);
      // layer1x1 is one M×M matrix, stored as its column-major transpose of the stream order.
      for (int j = 0; j < M; ++j)
        EXPECT_EQ(layer.layer1x1_weight[j * M + o], w[pos + 2 * M + o * M + j]);
      EXPECT_EQ(layer.layer1x1_bias[o], w[pos + 2 * M + M * M + o]);
    }
    // Skips conv bias, mixin and layer1x1 bias, M floats each, plus the M*M layer1x1 weights.
    pos += 3 * M + M * M;
  }
  // The head holds 16 taps per channel in the stream and is stored tap-major, so each tap's M
  // weights sit together.
  for (int c = 0; c < M; ++c)
    for (int l = 0; l < 16; ++l)
      EXPECT_EQ(fast._head_weight[l * M + c], w[pos + c * 16 + l]);
  // The head bias is second to last; the scale, tested next, is the very last float.
  EXPECT_EQ(fast._head_bias, w[w.size() - 2]);
}

TEST(A2FastWeights, HeadScaleIsTheLastWeightWhateverTheConfigSays)
{
  // Every configured head_scale, 1.0 included, is ignored in favour of the stream.
  for (const double configured : {0.02, 1.0, 250.0})
  {
    auto config = a2_test::a2_config(3);
    config["head_scale"] = configured;
    auto weights = a2_test::random_weights(3, 6);
    weights.back() = 0.375f;
    auto model = nam::wavenet::a2_fast::create_a2_fast_config(config)->create(weights, 48000.0);
    EXPECT_EQ(dynamic_cast<A2FastModel<3>&>(*model)._head_scale, 0.375f);
  }
}

TEST(A2FastConfig, RefusesOtherShapesAndChannelCounts)
{
  auto config = a2_test::a2_config(8);
  // One changed dilation breaks the shape check, so create_a2_fast_config throws before any
  // weights are involved.
  config["layers"][0]["dilations"][0] = 2;
  try
  {
    nam::wavenet::a2_fast::create_a2_fast_config(config);
    FAIL() << "a changed dilation was accepted";
  }
  catch (const std::runtime_error& e)
  {
    EXPECT_STREQ(e.what(), "create_a2_fast_config: config does not match A2 shape");
  }

  for (const int channels : {4, 0})
  {
    // Built directly, bypassing the shape check. The count is refused only at create, and before
    // the stream is read, since 12146 floats would be the wrong length for 4 channels.
    nam::wavenet::a2_fast::A2FastConfig direct(channels);
    try
    {
      direct.create(std::vector<float>(12146, 0.0f), 48000.0);
      FAIL() << channels << " channels were accepted";
    }
    catch (const std::runtime_error& e)
    {
      EXPECT_EQ(std::string(e.what()), "A2FastConfig: unsupported channel count " + std::to_string(channels));
    }
  }
}

TEST(A2FastConfig, CarriesTheChannelCountOfTheShapeTest)
{
  for (const int channels : {3, 8})
  {
    // The config returned carries the channel count the shape check stored.
    const auto config = nam::wavenet::a2_fast::create_a2_fast_config(a2_test::a2_config(channels));
    EXPECT_EQ(dynamic_cast<const nam::wavenet::a2_fast::A2FastConfig&>(*config).channels, channels);
  }
}
