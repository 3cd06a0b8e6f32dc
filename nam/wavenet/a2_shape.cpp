/*
 * Decides whether a WaveNet config JSON has the one fixed layout the fast kernels implement,
 * answering false on any difference rather than throwing. is_a2_shape checks the top-level keys,
 * then the single layer array's sizes, kernel and dilation tables, activations, gating, head, 1x1
 * settings and every FiLM site, each through a small helper. A number too large for its type reads
 * as nullopt, which compares unequal to every wanted size, so it fails the match. Type errors
 * raised by the JSON library still pass through.
 */
#include "nam/wavenet/a2_shape.h"

#include <cmath>
#include <optional>
#include <string>

#include "nam/json_number.h"

namespace nam::wavenet::a2_fast
{
namespace
{
using json = nlohmann::json;

// Every one of these FiLM sites must be inactive for the layout to match.
constexpr const char* kFilmKeys[] = {"conv_pre_film",         "conv_post_film",       "input_mixin_pre_film",
                                     "input_mixin_post_film", "activation_pre_film",  "activation_post_film",
                                     "layer1x1_post_film",    "head1x1_post_film"};

// An empty array passes here; list_of_length separately demands one entry per layer.
bool all_none_strings(const json& value)
{
  if (!value.is_array())
    return false;
  for (const auto& element : value)
    if (!element.is_string() || element.get_ref<const std::string&>() != "none")
      return false;
  return true;
}

bool all_null(const json& value)
{
  if (!value.is_array())
    return false;
  for (const auto& element : value)
    if (!element.is_null())
      return false;
  return true;
}

// Absent, null, false, or an object whose "active" is false all count as inactive; a number or
// string counts as active and so fails the match.
bool film_inactive(const json& layer_array, const char* key)
{
  if (!layer_array.is_object())
    return true;
  const auto it = layer_array.find(key);
  if (it == layer_array.end() || it->is_null())
    return true;
  if (it->is_boolean())
    return !it->get<bool>();
  if (it->is_object())
    return !it->value("active", false);
  return false;
}

// The library's value(key, fallback), as json_int_or and json_float_or read it; a number beyond the
// type is no size of this shape, so it gives nullopt instead of the conversion's error.
std::optional<int> int_value(const json& object, const char* key, int fallback)
{
  try
  {
    // json_int_or throws out_of_range when the number does not fit; that becomes nullopt here.
    return json_int_or(object, key, fallback);
  }
  catch (const json::out_of_range&)
  {
    return std::nullopt;
  }
}

std::optional<float> float_value(const json& object, const char* key, float fallback)
{
  try
  {
    return json_float_or(object, key, fallback);
  }
  catch (const json::out_of_range&)
  {
    return std::nullopt;
  }
}

bool absent_or_null(const json& object, const char* key)
{
  const auto it = object.find(key);
  return it == object.end() || it->is_null();
}

// Integers only: a kernel size written 6.0 is not the shape this path was built for.
bool matches_table(const json& object, const char* key, const std::array<std::int32_t, kLayerCount>& table)
{
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array() || it->size() != table.size())
    return false;
  for (std::size_t i = 0; i < table.size(); ++i)
  {
    const json& element = (*it)[i];
    // Both the count and each value must equal the table exactly, and a float-typed element such
    // as 6.0 is refused even when its value matches.
    if (!element.is_number_integer() || element.get<std::int64_t>() != table[i])
      return false;
  }
  return true;
}

// The model hard-codes the slope, so the file's slope must round to it in single precision.
bool all_leaky_relu_001(const json& layer_array)
{
  const auto it = layer_array.find("activation");
  if (it == layer_array.end() || !it->is_array() || it->size() != kLayerCount)
    return false;
  for (const auto& activation : *it)
  {
    if (!activation.is_object())
      return false;
    // A missing "type" reads as an empty string and fails.
    if (activation.value("type", std::string()) != "LeakyReLU")
      return false;
    const auto slope = float_value(activation, "negative_slope", 0.0f);
    if (!slope)
      return false;
    // A missing slope reads 0.0, a distance of 0.01, and fails; the negated test also refuses a
    // NaN slope, for which every comparison is false.
    const float distance = std::fabs(*slope - 0.01f);
    if (!(distance <= 1e-7f))
      return false;
  }
  return true;
}

bool list_of_length(const json& layer_array, const char* key, bool (*predicate)(const json&))
{
  const auto it = layer_array.find(key);
  // An absent or null list is accepted; a present one must satisfy the predicate and hold exactly
  // kLayerCount entries.
  if (it == layer_array.end() || it->is_null())
    return true;
  return predicate(*it) && it->size() == kLayerCount;
}

bool head1x1_inactive(const json& layer_array)
{
  const auto it = layer_array.find("head1x1");
  // Absent, not an object, or "active" false or missing all pass.
  return it == layer_array.end() || !it->is_object() || !it->value("active", false);
}

bool layer1x1_active_ungrouped(const json& layer_array)
{
  const auto it = layer_array.find("layer1x1");
  // layer1x1 must be present and active; missing "groups" reads 1, while an out-of-range value
  // gives nullopt, which is not 1.
  return it != layer_array.end() && it->is_object() && it->value("active", false) && int_value(*it, "groups", 1) == 1;
}

bool single_16_tap_head_with_bias(const json& layer_array)
{
  const auto it = layer_array.find("head");
  // The head must produce one output from 16 taps with a bias.
  return it != layer_array.end() && it->is_object() && int_value(*it, "out_channels", 0) == 1
         && int_value(*it, "kernel_size", 0) == 16 && it->value("bias", false);
}
} // namespace

bool is_a2_shape(const json& config, int* channels)
{
  if (!config.is_object())
    return false;
  const auto layers = config.find("layers");
  if (layers == config.end() || !layers->is_array() || layers->size() != 1)
    return false;
  const json& layer_array = (*layers)[0];

  // A top-level post-stack head is not part of this layout.
  if (!absent_or_null(config, "head"))
    return false;
  const auto head_scale = config.find("head_scale");
  // head_scale need only be a number here; its value is not checked.
  if (head_scale == config.end() || !head_scale->is_number())
    return false;
  if (int_value(config, "in_channels", 1) != 1)
    return false;

  if (int_value(layer_array, "input_size", 0) != 1 || int_value(layer_array, "condition_size", 0) != 1)
    return false;
  const std::optional<int> width = int_value(layer_array, "channels", 0);
  // A missing bottleneck reads 0, which never equals 3 or 8; an out-of-range width is nullopt and
  // is refused before it is dereferenced.
  if (!width || int_value(layer_array, "bottleneck", 0) != width || (*width != 8 && *width != 3))
    return false;

  if (!matches_table(layer_array, "kernel_sizes", kKernelSizes) || !matches_table(layer_array, "dilations", kDilations))
    return false;
  if (!all_leaky_relu_001(layer_array))
    return false;
  if (!list_of_length(layer_array, "gating_mode", all_none_strings)
      || !list_of_length(layer_array, "secondary_activation", all_null))
    return false;
  if (!head1x1_inactive(layer_array) || !layer1x1_active_ungrouped(layer_array)
      || !single_16_tap_head_with_bias(layer_array))
    return false;
  for (const char* key : kFilmKeys)
    if (!film_inactive(layer_array, key))
      return false;
  if (int_value(layer_array, "groups_input", 1) != 1 || int_value(layer_array, "groups_input_mixin", 1) != 1)
    return false;
  if (!absent_or_null(layer_array, "slimmable"))
    return false;

  // The width is stored only after every check has passed, so a false result leaves *channels
  // untouched.
  if (channels != nullptr)
    *channels = *width;
  return true;
}
} // namespace nam::wavenet::a2_fast
