/*
 * Turns a WaveNet "config" JSON into a WaveNetConfig: an optional condition DSP, one
 * LayerArrayParams per entry of "layers", head_scale, in_channels and an optional post-stack head.
 * LayerArrayReader reads one array, bounding each size through limits and prefixing its errors
 * with the array's index. Its read() runs the helpers in a fixed order: the dilation count must be
 * in _layers before kernel sizes, activations and gating are expanded or checked against it.
 * Single-value and legacy forms become per-layer vectors, and the LayerArrayParams constructor
 * then confirms every per-layer vector has one entry per dilation.
 */
#include "nam/wavenet/config.h"

#include <algorithm>
#include <climits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "nam/json_number.h"
#include "nam/limits.h"
#include "nam/loader.h"

namespace nam::wavenet
{
using activations::ActivationConfig;
using activations::ActivationType;
using nlohmann::json;

// Stores every argument as given, then validates the sizes in the body.
LayerArrayParams::LayerArrayParams(
  int input_size_, int condition_size_, int head_size_, int head_kernel_size_, int channels_, int bottleneck_,
  const std::vector<int>& kernel_sizes_, const std::vector<int>& dilations_,
  const std::vector<ActivationConfig>& activation_configs_, const std::vector<GatingMode>& gating_modes_,
  bool head_bias_, int groups_input_, int groups_input_mixin_, const Layer1x1Params& layer1x1_params_,
  const Head1x1Params& head1x1_params_, const std::vector<ActivationConfig>& secondary_activation_configs_,
  const _FiLMParams& conv_pre_film_params_, const _FiLMParams& conv_post_film_params_,
  const _FiLMParams& input_mixin_pre_film_params_, const _FiLMParams& input_mixin_post_film_params_,
  const _FiLMParams& activation_pre_film_params_, const _FiLMParams& activation_post_film_params_,
  const _FiLMParams& layer1x1_post_film_params_, const _FiLMParams& head1x1_post_film_params_)
: input_size(input_size_)
, condition_size(condition_size_)
, head_size(head_size_)
, head_kernel_size(head_kernel_size_)
, channels(channels_)
, bottleneck(bottleneck_)
, kernel_sizes(kernel_sizes_)
, dilations(dilations_)
, activation_configs(activation_configs_)
, gating_modes(gating_modes_)
, head_bias(head_bias_)
, groups_input(groups_input_)
, groups_input_mixin(groups_input_mixin_)
, layer1x1_params(layer1x1_params_)
, head1x1_params(head1x1_params_)
, secondary_activation_configs(secondary_activation_configs_)
, conv_pre_film_params(conv_pre_film_params_)
, conv_post_film_params(conv_post_film_params_)
, input_mixin_pre_film_params(input_mixin_pre_film_params_)
, input_mixin_post_film_params(input_mixin_post_film_params_)
, activation_pre_film_params(activation_pre_film_params_)
, activation_post_film_params(activation_post_film_params_)
, layer1x1_post_film_params(layer1x1_post_film_params_)
, head1x1_post_film_params(head1x1_post_film_params_)
{
  // Each per-layer vector is compared with the dilation count and, on mismatch, both sizes appear
  // in the message.
  const auto layers = std::to_string(dilations.size());
  auto must_match = [&](std::size_t size, const char* what) {
    if (size != dilations.size())
      throw std::invalid_argument("LayerArrayParams: dilations size (" + layers + ") must match " + what + " size ("
                                  + std::to_string(size) + ")");
  };
  if (head_kernel_size < 1)
    throw std::invalid_argument("LayerArrayParams: head_kernel_size must be >= 1");
  // This runs before must_match, so an array with no layers reports empty kernel_sizes rather than
  // a size mismatch.
  if (kernel_sizes.empty())
    throw std::invalid_argument("LayerArrayParams: kernel_sizes must not be empty");
  must_match(kernel_sizes.size(), "kernel_sizes");
  must_match(activation_configs.size(), "activation_configs");
  must_match(gating_modes.size(), "gating_modes");
  must_match(secondary_activation_configs.size(), "secondary_activation_configs");
}

// Array-wide settings are copied into each layer; at() throws out_of_range for a layer index past
// any per-layer vector.
LayerParams::LayerParams(const LayerArrayParams& array, std::size_t layer)
: condition_size(array.condition_size)
, channels(array.channels)
, bottleneck(array.bottleneck)
, kernel_size(array.kernel_sizes.at(layer))
, dilation(array.dilations.at(layer))
, activation_config(array.activation_configs.at(layer))
, gating_mode(array.gating_modes.at(layer))
, groups_input(array.groups_input)
, groups_input_mixin(array.groups_input_mixin)
, layer1x1_params(array.layer1x1_params)
, head1x1_params(array.head1x1_params)
, secondary_activation_config(array.secondary_activation_configs.at(layer))
, conv_pre_film_params(array.conv_pre_film_params)
, conv_post_film_params(array.conv_post_film_params)
, input_mixin_pre_film_params(array.input_mixin_pre_film_params)
, input_mixin_post_film_params(array.input_mixin_post_film_params)
, activation_pre_film_params(array.activation_pre_film_params)
, activation_post_film_params(array.activation_post_film_params)
, layer1x1_post_film_params(array.layer1x1_post_film_params)
, head1x1_post_film_params(array.head1x1_post_film_params)
{
}

namespace
{
// A key read as a member of the layer array: absent reads as null, so a required key fails at
// its typed conversion.
json member(const json& object, const char* key)
{
  // Returns a copy, a null value when the key is absent.
  const auto it = object.find(key);
  return it == object.end() ? json() : *it;
}

bool present_not_null(const json& object, const char* key)
{
  const auto it = object.find(key);
  return it != object.end() && !it->is_null();
}

// The library's operator[] on a constant value that is not an object; the members are required.
const json& sub_object(const json& value)
{
  // Raises the same error id and wording the library's operator[] would give, so a non-object
  // layer1x1 or head1x1 fails as it would with that operator.
  if (!value.is_object())
    throw json::type_error::create(305, "cannot use operator[] with a string argument with "
                                          + std::string(value.type_name()), &value);
  return value;
}

std::string rate_text(double rate)
{
  // Default stream formatting, six significant digits: 48000 prints as "48000".
  std::ostringstream text;
  text << rate;
  return text.str();
}

class LayerArrayReader
{
public:
  LayerArrayReader(const json& layer_array, std::size_t index)
  : _la(layer_array)
  , _prefix("Layer array " + std::to_string(index) + ": ")
  {
  }

  LayerArrayParams read();

private:
  // Every message starts with "Layer array i: ", naming which array failed.
  [[noreturn]] void fail(const std::string& message) const { throw std::runtime_error(_prefix + message); }
  // A size read from the array, refused past its limit with the array named.
  int size_at(const char* key, int value, std::int64_t limit) const
  {
    return limits::checked(_prefix + key, value, limit);
  }
  void read_head();
  void read_kernel_sizes();
  void read_activations();
  void read_gating();
  void append_secondary(GatingMode mode, std::size_t position);
  _FiLMParams read_film(const char* key) const;

  const json& _la;
  const std::string _prefix;
  // Count of dilations, set in read() before any helper that sizes a per-layer vector against it.
  std::size_t _layers = 0;
  int _channels = 0;
  int _head_size = 0;
  // Defaults to 1 for the legacy head_size form, which has no kernel size.
  int _head_kernel_size = 1;
  bool _head_bias = false;
  std::vector<int> _kernel_sizes;
  std::vector<ActivationConfig> _activations;
  std::vector<GatingMode> _gating_modes;
  std::vector<ActivationConfig> _secondaries;
};

// Secondary activation for an ungated layer, keeping one secondary entry per layer.
const ActivationConfig kPlaceholder{ActivationType::Tanh, {}, {}, {}, {}, {}, {}};
// Secondary activation for a gated layer when none is written.
const ActivationConfig kSigmoid{ActivationType::Sigmoid, {}, {}, {}, {}, {}, {}};

GatingMode gating_mode_named(const std::string& name)
{
  if (name == "none")
    return GatingMode::NONE;
  if (name == "gated")
    return GatingMode::GATED;
  if (name == "blended")
    return GatingMode::BLENDED;
  // Any other name, including wrong capitalisation, is refused.
  throw std::runtime_error("Invalid gating_mode: " + name);
}

LayerArrayParams LayerArrayReader::read()
{
  using limits::kMaxChannels;
  const int groups_input = size_at("groups_input", json_int_or(_la, "groups_input", 1), kMaxChannels);
  const int groups_input_mixin =
    size_at("groups_input_mixin", json_int_or(_la, "groups_input_mixin", 1), kMaxChannels);
  // Channels is required: an absent key reads null, and json_int fails on it.
  _channels = size_at("channels", json_int(member(_la, "channels")), kMaxChannels);
  // The bottleneck defaults to the channel count, so it must be read after _channels.
  const int bottleneck = size_at("bottleneck", json_int_or(_la, "bottleneck", _channels), kMaxChannels);
  // Defaults to active with one group; when the key is present, both "active" and "groups" are
  // required.
  Layer1x1Params layer1x1{true, 1};
  if (_la.contains("layer1x1"))
  {
    const json& value = sub_object(_la["layer1x1"]);
    layer1x1.active = value.at("active").get<bool>();
    layer1x1.groups = size_at("layer1x1.groups", json_int(value.at("groups")), kMaxChannels);
  }
  const int input_size = size_at("input_size", json_int(member(_la, "input_size")), kMaxChannels);
  const int condition_size = size_at("condition_size", json_int(member(_la, "condition_size")), kMaxChannels);
  read_head();
  const json dilations = member(_la, "dilations");
  // An absent "dilations" reads null, whose size is 0.
  _layers = dilations.size();
  // Clamped to INT_MAX before narrowing, so a huge count cannot wrap to a negative int and pass
  // the bound.
  size_at("number of dilations", static_cast<int>(std::min<std::size_t>(_layers, INT_MAX)), limits::kMaxLayers);
  read_kernel_sizes();
  read_activations();
  read_gating();
  // Defaults to inactive with out_channels equal to channels and one group; present, all three
  // members are required.
  Head1x1Params head1x1{false, _channels, 1};
  if (_la.contains("head1x1"))
  {
    const json& value = sub_object(_la["head1x1"]);
    head1x1.active = value.at("active").get<bool>();
    head1x1.out_channels = size_at("head1x1.out_channels", json_int(value.at("out_channels")), kMaxChannels);
    head1x1.groups = size_at("head1x1.groups", json_int(value.at("groups")), kMaxChannels);
  }
  const _FiLMParams conv_pre = read_film("conv_pre_film");
  const _FiLMParams conv_post = read_film("conv_post_film");
  const _FiLMParams input_mixin_pre = read_film("input_mixin_pre_film");
  const _FiLMParams input_mixin_post = read_film("input_mixin_post_film");
  const _FiLMParams activation_pre = read_film("activation_pre_film");
  const _FiLMParams activation_post = read_film("activation_post_film");
  const _FiLMParams layer1x1_post = read_film("layer1x1_post_film");
  const _FiLMParams head1x1_post = read_film("head1x1_post_film");
  // A post-1x1 FiLM needs the 1x1 it follows.
  if (layer1x1_post.active && !layer1x1.active)
    fail("layer1x1_post_film cannot be active when layer1x1.active is false");

  // The dilation values are converted only here, after their count has sized the other vectors;
  // each dilation is bounded by kMaxReceptiveField and each kernel size by kMaxKernelSize.
  std::vector<int> dilation_list = json_ints(dilations);
  for (const int dilation : dilation_list)
    size_at("dilation", dilation, limits::kMaxReceptiveField);
  for (const int kernel_size : _kernel_sizes)
    size_at("kernel_size", kernel_size, limits::kMaxKernelSize);

  return LayerArrayParams(input_size, condition_size, _head_size, _head_kernel_size, _channels, bottleneck,
                          _kernel_sizes, dilation_list, _activations, _gating_modes, _head_bias, groups_input,
                          groups_input_mixin, layer1x1, head1x1, _secondaries, conv_pre, conv_post, input_mixin_pre,
                          input_mixin_post, activation_pre, activation_post, layer1x1_post, head1x1_post);
}

void LayerArrayReader::read_head()
{
  // A "head" object takes precedence; otherwise the legacy pair head_size and head_bias is
  // required.
  if (present_not_null(_la, "head"))
  {
    const json& head = _la["head"];
    if (!head.is_object())
      fail("'head' must be a JSON object");
    _head_size = size_at("head.out_channels", json_int(head.at("out_channels")), limits::kMaxChannels);
    _head_kernel_size = size_at("head.kernel_size", json_int(head.at("kernel_size")), limits::kMaxKernelSize);
    _head_bias = head.at("bias").get<bool>();
    // The bound check leaves low values such as 0 through; this refuses them.
    if (_head_kernel_size < 1)
      fail("head.kernel_size must be >= 1");
    return;
  }
  if (!_la.contains("head_size"))
    fail("expected 'head' object with out_channels, kernel_size, and bias, or legacy 'head_size' and 'head_bias'");
  _head_size = size_at("head_size", json_int(member(_la, "head_size")), limits::kMaxChannels);
  // at() throws when head_bias is missing, so the legacy form needs both keys.
  _head_bias = _la.at("head_bias").get<bool>();
  _head_kernel_size = 1;
}

void LayerArrayReader::read_kernel_sizes()
{
  // Exactly one form is allowed; a single kernel_size of 3 with four dilations becomes {3, 3, 3,
  // 3}.
  const bool single = _la.contains("kernel_size");
  const bool list = _la.contains("kernel_sizes");
  if (single && list)
    fail("only one of kernel_size (int) or kernel_sizes (array) may be provided");
  if (!single && !list)
    fail("either kernel_size (int) or kernel_sizes (array) must be provided");
  if (single)
  {
    _kernel_sizes.assign(_layers, json_int(member(_la, "kernel_size")));
    return;
  }
  const json& sizes = _la["kernel_sizes"];
  if (!sizes.is_array())
    fail("kernel_sizes must be an array");
  _kernel_sizes = json_ints(sizes);
  if (_kernel_sizes.size() != _layers)
    fail("kernel_sizes array size (" + std::to_string(_kernel_sizes.size()) + ") must match dilations size ("
         + std::to_string(_layers) + ")");
}

void LayerArrayReader::read_activations()
{
  // A non-array value, including a missing key read as null, is parsed once and repeated for every
  // layer; an array is parsed in full before its length is checked.
  const json activation = member(_la, "activation");
  if (!activation.is_array())
  {
    _activations.assign(_layers, ActivationConfig::from_json(activation));
    return;
  }
  for (const auto& element : activation)
    _activations.push_back(ActivationConfig::from_json(element));
  if (_activations.size() != _layers)
    fail("activation array size (" + std::to_string(_activations.size()) + ") must match dilations size ("
         + std::to_string(_layers) + ")");
}

void LayerArrayReader::append_secondary(GatingMode mode, std::size_t position)
{
  // An ungated layer takes the placeholder whatever secondary_activation holds.
  if (mode == GatingMode::NONE)
  {
    _secondaries.push_back(kPlaceholder);
    return;
  }
  if (!_la.contains("secondary_activation"))
  {
    _secondaries.push_back(kSigmoid);
    return;
  }
  const json& secondary = _la["secondary_activation"];
  if (!secondary.is_array())
  {
    _secondaries.push_back(ActivationConfig::from_json(secondary));
    return;
  }
  // Checked before indexing: gated position 2 needs at least three entries.
  if (secondary.size() < position + 1)
    fail("secondary_activation array size must be at least " + std::to_string(position + 1));
  _secondaries.push_back(ActivationConfig::from_json(secondary[position]));
}

void LayerArrayReader::read_gating()
{
  // Legacy form: a "gated" boolean applies to every layer, and absent means no gating.
  if (!_la.contains("gating_mode"))
  {
    const bool gated = _la.contains("gated") && _la["gated"].get<bool>();
    _gating_modes.assign(_layers, gated ? GatingMode::GATED : GatingMode::NONE);
    _secondaries.assign(_layers, gated ? kSigmoid : kPlaceholder);
    return;
  }
  const json& modes = _la["gating_mode"];
  if (!modes.is_array())
  {
    const GatingMode mode = gating_mode_named(modes.get<std::string>());
    _gating_modes.assign(_layers, mode);
    // A single mode takes the secondary activation whole; it is read once for every layer.
    if (mode == GatingMode::NONE)
      _secondaries.assign(_layers, kPlaceholder);
    else if (!_la.contains("secondary_activation"))
      _secondaries.assign(_layers, kSigmoid);
    else
      _secondaries.assign(_layers, ActivationConfig::from_json(_la["secondary_activation"]));
    return;
  }
  // Each mode's secondary comes from append_secondary; the mode count is checked only after the
  // loop.
  for (std::size_t j = 0; j < modes.size(); ++j)
  {
    const GatingMode mode = gating_mode_named(modes[j].get<std::string>());
    _gating_modes.push_back(mode);
    append_secondary(mode, j);
  }
  if (_gating_modes.size() != _layers)
    fail("gating_mode array size (" + std::to_string(_gating_modes.size()) + ") must match dilations size ("
         + std::to_string(_layers) + ")");
  // An array secondary_activation must match the layer count even when few layers are gated: modes
  // [none, gated, none] with two secondaries pass the loop but fail here, since 2 is not 3.
  const auto secondary = _la.find("secondary_activation");
  if (secondary != _la.end() && secondary->is_array() && secondary->size() != _layers)
    fail("secondary_activation array size (" + std::to_string(secondary->size()) + ") must match dilations size ("
         + std::to_string(_layers) + ")");
}

_FiLMParams LayerArrayReader::read_film(const char* key) const
{
  const auto it = _la.find(key);
  // Absent or false means inactive, without shift and with one group.
  if (it == _la.end() || (it->is_boolean() && !it->get<bool>()))
    return {false, false, 1};
  const json& site = *it;
  _FiLMParams film;
  // For an object site, "active" and "shift" default to true and groups to 1.
  film.active = site.value("active", true);
  film.shift = site.contains("shift") ? site["shift"].get<bool>() : true;
  // The bound is named after the site, such as "conv_pre_film.groups".
  film.groups = size_at((std::string(key) + ".groups").c_str(), json_int_or(site, "groups", 1), limits::kMaxChannels);
  return film;
}

HeadParams read_post_stack_head(const json& head, int last_head_size)
{
  // in_channels may be omitted, but when given it must equal the last array's head_size, which is
  // always what gets stored.
  if (present_not_null(head, "in_channels"))
  {
    const int in_channels = json_int(head["in_channels"]);
    if (in_channels != last_head_size)
      throw std::runtime_error("WaveNet config: head.in_channels (" + std::to_string(in_channels)
                               + ") must equal last layer's head_size (" + std::to_string(last_head_size) + ")");
  }
  HeadParams params;
  params.in_channels = last_head_size;
  params.channels = limits::checked("head.channels", json_int(head.at("channels")), limits::kMaxChannels);
  params.out_channels = limits::checked("head.out_channels", json_int(head.at("out_channels")), limits::kMaxChannels);
  params.kernel_sizes = json_ints(head.at("kernel_sizes"));
  // The list length is bounded before each entry is checked against kMaxKernelSize.
  if (static_cast<std::int64_t>(params.kernel_sizes.size()) > limits::kMaxLayers)
    limits::refuse("head.kernel_sizes length", static_cast<std::int64_t>(params.kernel_sizes.size()),
                   limits::kMaxLayers);
  for (const int kernel_size : params.kernel_sizes)
    limits::checked("head.kernel_sizes entry", kernel_size, limits::kMaxKernelSize);
  params.activation_config = ActivationConfig::from_json(head.at("activation"));
  // The activation is parsed first, so a bad activation reports before an empty list does.
  if (params.kernel_sizes.empty())
    throw std::runtime_error("WaveNet config: head.kernel_sizes must be non-empty");
  return params;
}
} // namespace

WaveNetConfig parse_config_json(const json& config, double expected_sample_rate)
{
  WaveNetConfig result;
  // The condition DSP is built with default load options; its rate must equal the WaveNet rate
  // exactly, and the negated test also throws when either is NaN.
  if (present_not_null(config, "condition_dsp"))
  {
    result.condition_dsp = nam::get_dsp(config["condition_dsp"], nam::DspLoadOptions{});
    const double condition_rate = result.condition_dsp->_expected_sample_rate;
    if (!(condition_rate == expected_sample_rate))
      throw std::runtime_error("Condition DSP expected sample rate (" + rate_text(condition_rate)
                               + ") doesn't match WaveNet expected sample rate (" + rate_text(expected_sample_rate)
                               + "!\n");
  }

  const json& layers = config.at("layers");
  // The number of arrays is bounded before any is read.
  if (static_cast<std::int64_t>(layers.size()) > limits::kMaxLayers)
    limits::refuse("WaveNet config: number of layer arrays", static_cast<std::int64_t>(layers.size()),
                   limits::kMaxLayers);
  for (std::size_t i = 0; i < layers.size(); ++i)
  {
    // The reader keeps a reference to its array, so this local copy must outlive read(); it lasts
    // for the whole iteration.
    const json layer_array = layers[i];
    result.layer_array_params.push_back(LayerArrayReader(layer_array, i).read());
  }
  // Only a present, non-null "head" turns on the post-stack head.
  result.with_head = present_not_null(config, "head");
  result.head_scale = json_float(config.at("head_scale"));
  result.in_channels = json_int_or(config, "in_channels", 1);
  // Checked after head_scale and in_channels are read, so a missing head_scale throws before this.
  if (result.layer_array_params.empty())
    throw std::runtime_error("WaveNet config requires at least one layer array");
  if (result.with_head)
    result.head_params = read_post_stack_head(config["head"], result.layer_array_params.back().head_size);
  return result;
}
} // namespace nam::wavenet
