/*
 * Builds named model files that load as given: Linear, LSTM, ConvNet, several WaveNet shapes, and
 * SlimmableContainer, once nested. Weight counts come from the library's own weight_count
 * functions or from its test fixtures, worked out from the same configuration the file carries.
 * seed_models returns name and JSON pairs in a fixed order. The hostile-size fuzzer takes each one
 * as a template to edit.
 */
#include "fuzz/seed_models.h"

#include "nam/a2_fixture.h"
#include "nam/convnet.h"
#include "nam/lstm.h"
#include "nam/model_stream.h"
#include "nam/slim_fixture.h"
#include "nam/wavenet/config.h"
#include "nam/wavenet/head.h"
#include "nam/wavenet/layer.h"

namespace fuzz
{
namespace
{
using nlohmann::json;
using model_stream::model_file;
using model_stream::random_weights;

// The configuration is parsed by the library at 48000 Hz, and its layer arrays and optional head
// are counted on top of one further weight.
std::size_t wavenet_weight_count(const json& config)
{
  const auto parsed = nam::wavenet::parse_config_json(config, 48000.0);
  std::size_t count = 1;
  for (const auto& params : parsed.layer_array_params)
    count += static_cast<std::size_t>(nam::wavenet::detail::LayerArray(params).weight_count());
  if (parsed.head_params)
    count += static_cast<std::size_t>(nam::wavenet::detail::Head(*parsed.head_params).weight_count());
  return count;
}

json wavenet_file(const json& config)
{
  return model_file("WaveNet", config, random_weights(wavenet_weight_count(config), 5, 0.3f));
}

json lstm_file(int layers, int in_channels, int hidden, int out_channels)
{
  // The same shape as the JSON below, with input_size and in_channels both set to in_channels,
  // yields weight_count.
  nam::lstm::LSTMConfig shape;
  shape.num_layers = layers;
  shape.input_size = shape.in_channels = in_channels;
  shape.hidden_size = hidden;
  shape.out_channels = out_channels;
  const json config = {{"num_layers", layers},
                       {"input_size", in_channels},
                       {"hidden_size", hidden},
                       {"in_channels", in_channels},
                       {"out_channels", out_channels}};
  return model_file("LSTM", config, random_weights(static_cast<std::size_t>(shape.weight_count()), 3));
}

json convnet_file(int in_channels, int channels, const std::vector<int>& dilations, bool batchnorm, int groups)
{
  const json config = {{"channels", channels},       {"dilations", dilations},     {"batchnorm", batchnorm},
                       {"activation", "Tanh"},       {"groups", groups},           {"in_channels", in_channels},
                       {"out_channels", 1}};
  // channels + 1 weights besides the blocks, 5 for the 4-channel seeds. The first block takes
  // in_channels inputs and every later one takes channels.
  std::int64_t count = channels + 1;
  for (std::size_t i = 0; i < dilations.size(); ++i)
    count += nam::convnet::ConvNetBlock::weight_count(i == 0 ? in_channels : channels, channels, batchnorm, groups);
  // Batch norm variances must stay positive: all weights near 0.5.
  return model_file("ConvNet", config, std::vector<float>(static_cast<std::size_t>(count), 0.5f));
}

json container_file(const std::vector<std::pair<double, json>>& submodels)
{
  // Each entry pairs a max_value with a complete model file; the container's own weight list is
  // empty.
  json entries = json::array();
  for (const auto& [max_value, model] : submodels)
    entries.push_back({{"max_value", max_value}, {"model", model}});
  return model_file("SlimmableContainer", {{"submodels", entries}}, {});
}
} // namespace

std::vector<std::pair<std::string, json>> seed_models()
{
  std::vector<std::pair<std::string, json>> models;
  // Nine weights, one more than the receptive field of 8, with bias on. It is kept in a variable
  // because the container below reuses it.
  const json linear = model_file("Linear", {{"receptive_field", 8}, {"bias", true}}, random_weights(9, 1));
  models.emplace_back("linear", linear);
  models.emplace_back("linear_fft_stereo", model_file("Linear",
                                                      {{"receptive_field", 300},
                                                       {"bias", false},
                                                       {"in_channels", 2},
                                                       {"out_channels", 2},
                                                       {"implementation", "partitioned_fft"}},
                                                      random_weights(300, 2, 0.05f)));
  models.emplace_back("lstm", lstm_file(2, 1, 3, 1));
  models.emplace_back("convnet_batchnorm", convnet_file(1, 4, {1, 2, 4}, true, 1));
  models.emplace_back("convnet_grouped", convnet_file(2, 4, {1, 3}, false, 2));

  slim_test::Array plain;
  // A default Array is the plain WaveNet; the conditioned and slimmable seeds copy it.
  models.emplace_back("wavenet", wavenet_file(slim_test::config({plain})));

  slim_test::Array rich;
  rich.channels = 4;
  rich.bottleneck = 2;
  rich.gating = "gated";
  rich.head1x1 = true;
  rich.head1x1_out = 2;
  rich.head_size = 2;
  rich.head_kernel_size = 2;
  rich.head_bias = true;
  rich.groups_input = 2;
  const int films[8] = {2, 1, 2, 1, 2, 1, 2, 2};
  std::copy(std::begin(films), std::end(films), rich.films);
  slim_test::Array second;
  // The second array's input_size of 4 equals rich's channel count of 4.
  second.input_size = 4;
  second.channels = 2;
  second.bottleneck = 2;
  second.head1x1 = true;
  second.head1x1_out = 2;
  second.gating = "blended";
  second.kernel_sizes = {2, 2, 2};
  second.dilations = {1, 4, 16};
  json with_head = slim_test::config({rich, second});
  // The head is added after config has built the arrays' JSON.
  with_head["head"] = {{"channels", 2}, {"out_channels", 1}, {"kernel_sizes", {2, 1}}, {"activation", "Tanh"}};
  models.emplace_back("wavenet_films_two_arrays_head", wavenet_file(with_head));

  slim_test::Array conditioned = plain;
  conditioned.condition_size = 2;
  json condition = slim_test::config({conditioned});
  // The condition LSTM's 2 output channels equal the array's condition_size of 2.
  condition["condition_dsp"] = lstm_file(1, 1, 2, 2);
  models.emplace_back("wavenet_condition_dsp", wavenet_file(condition));

  models.emplace_back("wavenet_a2", model_file("WaveNet", a2_test::a2_config(3), a2_test::random_weights(3, 4)));

  slim_test::Array slim = plain;
  slim.slimmable = slim_test::uniform({2, 4});
  const std::vector<slim_test::Array> slim_arrays{slim};
  // Weights come from full_weights on the same arrays as the configuration.
  models.emplace_back("wavenet_slimmable",
                      model_file("WaveNet", slim_test::config(slim_arrays), slim_test::full_weights(slim_arrays, 6)));

  // models.back() is the slimmable WaveNet pushed just above, so inserting a seed between them
  // changes what the container holds.
  const json container = container_file({{0.5, linear}, {1.0, models.back().second}});
  models.emplace_back("container", container);
  // The nested container holds the previous container as its top submodel, with max_value
  // ascending 0.3 then 1.0.
  models.emplace_back("container_nested", container_file({{0.3, lstm_file(1, 1, 2, 1)}, {1.0, container}}));
  return models;
}
} // namespace fuzz
