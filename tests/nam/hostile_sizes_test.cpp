/*
 * Feeds get_dsp model files that parse but ask for huge or out-of-range sizes. Each case checks
 * the refusal message and that the largest single allocation made while refusing stays under 16
 * MiB. Each builder starts from a small configuration for one architecture and changes only the
 * fields a case names. A last test checks that the LSTM prewarm length is capped when the sample
 * rate is absurd.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/a2_fixture.h"
#include "nam/lstm.h"
#include "nam/model_stream.h"
#include "nam/slim_fixture.h"
#include "support/alloc_counter.h"

namespace
{
using nlohmann::json;
using model_stream::model_file;

// Far below what the refused sizes would ask for, far above what refusing them takes.
constexpr std::size_t kMostBytesARefusalMayTake = 16u << 20;

json wavenet(const std::function<void(json& layer_array)>& edit, std::size_t weights = 100)
{
  // The 100 weights need not fit the edited shape, since each case expects a size refusal rather
  // than a weight-count one.
  json config = slim_test::config({slim_test::Array{}});
  edit(config["layers"][0]);
  return model_file("WaveNet", config, std::vector<float>(weights, 0.1f));
}

json linear(json config, std::size_t weights)
{
  return model_file("Linear", std::move(config), std::vector<float>(weights, 0.1f));
}

json lstm(int num_layers, int hidden_size, int out_channels = 1)
{
  // Ten weights whatever the shape; the expected refusals all concern sizes.
  return model_file("LSTM",
                    {{"num_layers", num_layers}, {"input_size", 1}, {"hidden_size", hidden_size},
                     {"out_channels", out_channels}},
                    std::vector<float>(10, 0.1f));
}

json fixed_shape(const std::function<void(json& config)>& edit)
{
  // a2_config(8) comes with matching random weights, so only the edited value can cause the
  // refusal.
  json config = a2_test::a2_config(8);
  edit(config);
  return model_file("WaveNet", config, a2_test::random_weights(8, 1));
}

json convnet(const std::vector<int>& dilations, int channels = 2, int in_channels = 1)
{
  // No groups or out_channels keys; the cases vary only dilations, channels and in_channels.
  return model_file("ConvNet",
                    {{"channels", channels}, {"dilations", dilations}, {"batchnorm", false}, {"activation", "Tanh"},
                     {"in_channels", in_channels}},
                    std::vector<float>(9, 0.1f));
}

// Returns the exception text, or "no exception" if the file loads.
std::string refusal_of(const json& file)
{
  try
  {
    nam::get_dsp(file, nam::DspLoadOptions{});
  }
  catch (const std::exception& e)
  {
    return e.what();
  }
  return "no exception";
}

TEST(HostileSizes, FilesThatParseButAskForAbsurdSizesAreRefusedBeforeAllocating)
{
  struct Case
  {
    const char* name;
    json file;
    std::string message;
  };
  // ConvNet receptive fields are 1 plus the dilations: 100000000 + 1, and 1000000 + 1000000 + 1.
  // The WaveNet span 4095000002 is 1 + (4096 − 1) × 1000000 + (2 − 1) × 1.
  const Case cases[] = {
    {"an int past 2^32 wraps to 1 no more", linear({{"receptive_field", 2}, {"bias", false}, {"in_channels", 4294967297}}, 2),
     "[json.exception.out_of_range.406] number 4294967297 does not fit an int"},
    {"a fraction past the int range", linear({{"receptive_field", 1e10}, {"bias", false}}, 2),
     "[json.exception.out_of_range.406] number 10000000000.0 does not fit an int"},
    {"a weight past the float range", linear({{"receptive_field", 1}, {"bias", false}}, 0),
     "[json.exception.out_of_range.406] number 1e+300 does not fit a float"},
    {"Linear receptive field", linear({{"receptive_field", 100000000}, {"bias", false}}, 1),
     "Linear: receptive_field (100000000) exceeds the limit of 1048576"},
    {"Linear taps without weights", linear({{"receptive_field", 1000000}, {"bias", false}}, 1),
     "Params vector does not match expected size based on architecture parameters"},
    {"Linear input channels", linear({{"receptive_field", 2}, {"bias", false}, {"in_channels", 100000}}, 2),
     "in_channels (100000) exceeds the limit of 4096"},
    {"Linear history", linear({{"receptive_field", 2048}, {"bias", false}, {"in_channels", 4096}}, 2048),
     "receptive_field history needs 4096 x 65536 values, more than the limit of 33554432"},
    {"LSTM layers that cost no weights", lstm(200000000, 0), "LSTM: num_layers (200000000) exceeds the limit of 4096"},
    {"LSTM hidden size", lstm(1, 1000000), "LSTM: hidden_size (1000000) exceeds the limit of 4096"},
    {"LSTM output channels", lstm(1, 2, 1000000), "out_channels (1000000) exceeds the limit of 4096"},
    {"ConvNet dilation", convnet({100000000}), "ConvNet: receptive field (100000001) exceeds the limit of 1048576"},
    {"ConvNet dilations that add up", convnet({1000000, 1000000}),
     "ConvNet: receptive field (2000001) exceeds the limit of 1048576"},
    {"ConvNet channels", convnet({1}, 100000), "ConvNet: channels (100000) exceeds the limit of 4096"},
    {"ConvNet history", convnet({(1 << 20) - 1}, 2, 64),
     "receptive_field history needs 64 x 33554400 values, more than the limit of 33554432"},
    {"WaveNet kernel size", wavenet([](json& a) { a["kernel_sizes"] = {50000000, 2}; }, 9),
     "Layer array 0: kernel_size (50000000) exceeds the limit of 4096"},
    {"WaveNet dilation", wavenet([](json& a) { a["dilations"] = {1000000000, 1}; }),
     "Layer array 0: dilation (1000000000) exceeds the limit of 1048576"},
    {"WaveNet span of one layer", wavenet([](json& a) { a["kernel_sizes"] = {4096, 2}, a["dilations"] = {1000000, 1}; }),
     "WaveNet: receptive field (4095000002) exceeds the limit of 1048576"},
    {"WaveNet bottleneck doubled by the gate", wavenet([](json& a) { a["bottleneck"] = 1200000000; a["gating_mode"] = "gated"; }),
     "Layer array 0: bottleneck (1200000000) exceeds the limit of 4096"},
    {"WaveNet channels", wavenet([](json& a) { a["channels"] = 65536; }),
     "Layer array 0: channels (65536) exceeds the limit of 4096"},
    {"WaveNet condition size", wavenet([](json& a) { a["condition_size"] = 1200000000; }),
     "Layer array 0: condition_size (1200000000) exceeds the limit of 4096"},
    {"WaveNet head", wavenet([](json& a) { a["head"]["out_channels"] = 100000; }),
     "Layer array 0: head.out_channels (100000) exceeds the limit of 4096"},
    {"WaveNet head1x1", wavenet([](json& a) { a["head1x1"]["out_channels"] = 100000; }),
     "Layer array 0: head1x1.out_channels (100000) exceeds the limit of 4096"},
    {"WaveNet FiLM groups", wavenet([](json& a) { a["conv_pre_film"] = {{"active", true}, {"groups", 100000}}; }),
     "Layer array 0: conv_pre_film.groups (100000) exceeds the limit of 4096"},
    {"WaveNet layer count", wavenet([](json& a) {
       // 5000 layers of kernel 1 and dilation 1 keep the receptive field tiny, so only the layer
       // count is over its limit.
       a["dilations"] = std::vector<int>(5000, 1);
       a["kernel_sizes"] = std::vector<int>(5000, 1);
     }),
     "Layer array 0: number of dilations (5000) exceeds the limit of 4096"},
    {"WaveNet grouped matrices stored dense", wavenet([](json& a) {
       // Each size here is at most 4096 and passes its own limit; only the total of matrix values
       // is refused.
       a["channels"] = a["bottleneck"] = 4096;
       a["input_size"] = 1;
       a["groups_input"] = 2048;
       a["gating_mode"] = "gated";
     }),
     "WaveNet: number of matrix values (201383936) exceeds the limit of 33554432"},
    // Found by the hostile-size fuzz target: the gate doubled a negative bottleneck past the int.
    {"WaveNet negative bottleneck doubled by the gate",
     wavenet([](json& a) {
       // Doubled, −1288558337 is −2577116674, below the smallest int, −2147483648.
       a["bottleneck"] = -1288558337;
       a["gating_mode"] = "gated";
       a["head1x1"] = {{"active", true}, {"out_channels", 1}, {"groups", 1}};
     }),
     "bottleneck (-1288558337) is out of range when doubled"},
    // The fixed-shape check read these through the library's int and float conversions.
    {"fixed shape: in_channels beyond int", fixed_shape([](json& c) { c["in_channels"] = 1e300; }),
     "[json.exception.out_of_range.406] number 1e+300 does not fit an int"},
    {"fixed shape: slope beyond float",
     fixed_shape([](json& c) { c["layers"][0]["activation"][3]["negative_slope"] = 1e300; }),
     "[json.exception.out_of_range.406] number 1e+300 does not fit a float"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    json file = c.file;
    // A float vector cannot carry 1e300, so this case's weight is written into the file here as a
    // JSON number.
    if (std::string(c.name) == "a weight past the float range")
      file["weights"] = {1e300};
    std::string message;
    std::size_t largest = 0;
    {
      // The counter's scope covers only the load attempt, and largest() is read before it ends.
      AllocationCounter counter;
      message = refusal_of(file);
      largest = counter.largest();
    }
    EXPECT_EQ(message, c.message);
    // A refusal that first allocated the buffers the file asks for would break this bound.
    EXPECT_LT(largest, kMostBytesARefusalMayTake);
  }
}
} // namespace

TEST(HostileSizes, AnAbsurdSampleRateCapsTheLSTMPrewarmInsteadOfOverflowing)
{
  // The LSTMConfig below is filled only to count the weights for this shape.
  const json config = {{"num_layers", 1}, {"input_size", 1}, {"hidden_size", 2}};
  nam::lstm::LSTMConfig shape;
  shape.num_layers = 1;
  shape.input_size = 1;
  shape.hidden_size = 2;
  const auto weights = model_stream::random_weights(static_cast<std::size_t>(shape.weight_count()), 1);
  for (const double rate : {1e12, 1e300})
    EXPECT_EQ(model_stream::load("LSTM", config, weights, rate)->GetPrewarmSamples(), 1 << 20) << rate;
  // At 48 kHz the prewarm is 24000 samples, half a second, well below the cap.
  EXPECT_EQ(model_stream::load("LSTM", config, weights, 48000.0)->GetPrewarmSamples(), 24000);
}
