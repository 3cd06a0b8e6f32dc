/*
 * Maps the activation names used in model files to activation kinds and objects, and implements
 * each kind's element-wise function. from_json turns a string or an object into an
 * ActivationConfig and reads extra parameters only for the kinds that take them. get_activation
 * then returns either a shared object from the process-wide table or a newly built one. The
 * table's entries point at file-scope objects through deleters that do nothing, so those objects
 * last for the whole program.
 */
#include "nam/activations.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "nam/json_number.h"

namespace nam
{
namespace activations
{
namespace
{
// Shared process-wide; the table's pointers must never delete them.
template <typename T>
std::shared_ptr<Activation> make_singleton_ptr(T& activation)
{
  return std::shared_ptr<Activation>(&activation, [](Activation*) {});
}

ActivationTanh _TANH;
ActivationHardTanh _HARD_TANH;
ActivationFastTanh _FAST_TANH;
ActivationReLU _RELU;
ActivationSigmoid _SIGMOID;
ActivationSwish _SWISH;
ActivationHardSwish _HARD_SWISH;
ActivationSoftsign _SOFTSIGN;
// These defaults match the fallbacks in get_activation: clamp to [-1, 1], with slope 0.01 outside
// that range.
ActivationLeakyHardTanh _LEAKY_HARD_TANH(-1.0f, 1.0f, 0.01f, 0.01f);
ActivationLeakyReLU _LEAKY_RELU(0.01f);
ActivationPReLU _PRELU(std::vector<float>{0.01f});

const std::unordered_map<std::string, ActivationType>& type_map()
{
  // Both spellings of the leaky hard tanh map to one kind; the map is built once, on the first
  // call.
  static const std::unordered_map<std::string, ActivationType> names{
    {"Tanh", ActivationType::Tanh},
    {"Hardtanh", ActivationType::Hardtanh},
    {"Fasttanh", ActivationType::Fasttanh},
    {"ReLU", ActivationType::ReLU},
    {"LeakyReLU", ActivationType::LeakyReLU},
    {"PReLU", ActivationType::PReLU},
    {"Sigmoid", ActivationType::Sigmoid},
    {"SiLU", ActivationType::SiLU},
    {"Hardswish", ActivationType::Hardswish},
    {"LeakyHardtanh", ActivationType::LeakyHardtanh},
    {"LeakyHardTanh", ActivationType::LeakyHardtanh},
    {"Softsign", ActivationType::Softsign},
  };
  return names;
}

ActivationType type_named(const std::string& name)
{
  // The lookup is case-sensitive, so "relu" throws.
  const auto it = type_map().find(name);
  if (it == type_map().end())
    throw std::runtime_error("Unknown activation type: " + name);
  return it->second;
}
} // namespace

// get_activation reads entries by these exact keys, so renaming a key makes its at() call throw.
std::unordered_map<std::string, std::shared_ptr<Activation>> Activation::_activations{
  {"Tanh", make_singleton_ptr(_TANH)},
  {"Hardtanh", make_singleton_ptr(_HARD_TANH)},
  {"Fasttanh", make_singleton_ptr(_FAST_TANH)},
  {"ReLU", make_singleton_ptr(_RELU)},
  {"LeakyReLU", make_singleton_ptr(_LEAKY_RELU)},
  {"Sigmoid", make_singleton_ptr(_SIGMOID)},
  {"SiLU", make_singleton_ptr(_SWISH)},
  {"Hardswish", make_singleton_ptr(_HARD_SWISH)},
  {"LeakyHardtanh", make_singleton_ptr(_LEAKY_HARD_TANH)},
  {"PReLU", make_singleton_ptr(_PRELU)},
  {"Softsign", make_singleton_ptr(_SOFTSIGN)},
};

ActivationConfig ActivationConfig::from_json(const nlohmann::json& j)
{
  ActivationConfig config{};
  if (j.is_object())
  {
    // The object form must have a "type" key; at() throws when it is absent.
    config.type = type_named(j.at("type").get<std::string>());
    switch (config.type)
    {
    case ActivationType::LeakyReLU:
      config.negative_slope = json_float_or(j, "negative_slope", 0.01f);
      break;
    case ActivationType::LeakyHardtanh:
      config.min_val = json_float_or(j, "min_val", -1.0f);
      config.max_val = json_float_or(j, "max_val", 1.0f);
      config.min_slope = json_float_or(j, "min_slope", 0.01f);
      config.max_slope = json_float_or(j, "max_slope", 0.01f);
      break;
    case ActivationType::PReLU:
      // A single slope wins when both keys are present; with neither key, both stay unset and
      // get_activation falls back to one slope of 0.01.
      if (j.contains("negative_slope"))
        config.negative_slope = json_float(j["negative_slope"]);
      else if (j.contains("negative_slopes"))
        config.negative_slopes = json_floats(j["negative_slopes"]);
      break;
    // Extra keys on other kinds are ignored.
    default:
      break;
    }
    return config;
  }
  if (j.is_string())
  {
    // A bare name leaves every parameter unset, so get_activation uses the defaults.
    config.type = type_named(j.get<std::string>());
    return config;
  }
  // Numbers, arrays, booleans and null all end here.
  throw std::runtime_error("Invalid activation config: expected string or object");
}

std::shared_ptr<Activation> Activation::get_activation(const ActivationConfig& config)
{
  switch (config.type)
  {
  case ActivationType::Tanh: return _activations.at("Tanh");
  case ActivationType::Hardtanh: return _activations.at("Hardtanh");
  case ActivationType::Fasttanh: return _activations.at("Fasttanh");
  case ActivationType::ReLU: return _activations.at("ReLU");
  case ActivationType::Sigmoid: return _activations.at("Sigmoid");
  case ActivationType::SiLU: return _activations.at("SiLU");
  case ActivationType::Hardswish: return _activations.at("Hardswish");
  case ActivationType::Softsign: return _activations.at("Softsign");
  case ActivationType::LeakyReLU:
    // The object form always sets negative_slope, so only a bare "LeakyReLU" gets the shared table
    // object.
    if (config.negative_slope)
      return std::make_shared<ActivationLeakyReLU>(*config.negative_slope);
    return _activations.at("LeakyReLU");
  case ActivationType::PReLU:
    if (config.negative_slopes)
      return std::make_shared<ActivationPReLU>(*config.negative_slopes);
    // With a one-element list every value uses that slope, because i mod 1 is always 0.
    return std::make_shared<ActivationPReLU>(std::vector<float>{config.negative_slope.value_or(0.01f)});
  case ActivationType::LeakyHardtanh:
    // Always a new object, even when every parameter is the default.
    return std::make_shared<ActivationLeakyHardTanh>(config.min_val.value_or(-1.0f), config.max_val.value_or(1.0f),
                                                     config.min_slope.value_or(0.01f),
                                                     config.max_slope.value_or(0.01f));
  }
  // Reached only for a value outside the eleven enumerators, such as an integer cast to the enum.
  return nullptr;
}

void ActivationTanh::apply(float* data, long size)
{
  for (long i = 0; i < size; ++i)
    data[i] = std::tanh(data[i]);
}

void ActivationHardTanh::apply(float* data, long size)
{
  // A NaN comes out as -1, because std::max returns its first argument when the comparison is
  // false.
  for (long i = 0; i < size; ++i)
    data[i] = std::min(1.0f, std::max(-1.0f, data[i]));
}

void ActivationFastTanh::apply(float* data, long size)
{
  for (long i = 0; i < size; ++i)
  {
    const float x = data[i];
    const float a = std::fabs(x);
    const float q = x * x;
    // n is x times an even function of x, and d is even and never below 2.4450665. The result is
    // therefore odd like tanh, never divides by zero, and maps 0 to 0.
    const float n = ((0.82122666f * a + 0.89322984f) * q + (2.4555075f * a + 2.4555075f)) * x;
    const float d = std::fabs(x * 0.8146427f * a + x) * (q + 2.4450665f) + 2.4450665f;
    data[i] = n / d;
  }
}

void ActivationReLU::apply(float* data, long size)
{
  // NaN becomes 0, because the comparison is false.
  for (long i = 0; i < size; ++i)
    data[i] = data[i] > 0.0f ? data[i] : 0.0f;
}

void ActivationLeakyReLU::apply(float* data, long size)
{
  const float slope = negative_slope;
  // With an infinite slope, the max/min form below would compute inf * 0 = NaN for positive inputs
  // (x = 2 gives 2 + NaN), so the select form is kept for this case.
  if (!std::isfinite(slope))
  {
    for (long i = 0; i < size; ++i)
      data[i] = data[i] > 0.0f ? data[i] : slope * data[i];
    return;
  }
  // The same values as the select above (up to the sign of a zero), in a form the compiler
  // vectorises: a float comparison that picks a branch does not, while max and min do.
  for (long i = 0; i < size; ++i)
    data[i] = std::max(data[i], 0.0f) + slope * std::min(data[i], 0.0f);
}

ActivationPReLU::ActivationPReLU(std::vector<float> slopes)
: negative_slopes(std::move(slopes))
{
  if (negative_slopes.empty())
    throw std::runtime_error("PReLU activation needs at least one negative slope");
}

void ActivationPReLU::apply(Eigen::MatrixXf& matrix)
{
  const long slope_count = static_cast<long>(negative_slopes.size());
  // Columns on the outside and rows on the inside follow Eigen's default column-major storage.
  // With 3 slopes, row 4 uses slope 1.
  for (long c = 0; c < matrix.cols(); ++c)
    for (long r = 0; r < matrix.rows(); ++r)
    {
      float& x = matrix(r, c);
      x = x > 0.0f ? x : negative_slopes[static_cast<std::size_t>(r % slope_count)] * x;
    }
}

void ActivationPReLU::apply(float* data, long size)
{
  const long slope_count = static_cast<long>(negative_slopes.size());
  // In a column-major matrix whose row count equals the slope count, i mod count equals the row
  // index, so this agrees with the matrix form.
  for (long i = 0; i < size; ++i)
    data[i] = data[i] > 0.0f ? data[i] : negative_slopes[static_cast<std::size_t>(i % slope_count)] * data[i];
}

void ActivationSigmoid::apply(float* data, long size)
{
  // For very negative x, exp overflows to infinity and the result is 0 rather than NaN.
  for (long i = 0; i < size; ++i)
    data[i] = 1.0f / (std::exp(-data[i]) + 1.0f);
}

void ActivationSwish::apply(float* data, long size)
{
  // The factor reaches 0 before the multiply, so very negative finite inputs give 0 rather than
  // NaN.
  for (long i = 0; i < size; ++i)
    data[i] = (1.0f / (std::exp(-data[i]) + 1.0f)) * data[i];
}

void ActivationHardSwish::apply(float* data, long size)
{
  for (long i = 0; i < size; ++i)
  {
    const float x = data[i];
    const float t = x + 3.0f;
    // x + 3 is clamped to [0, 6] and then scaled by x / 6. For example, x = 1 gives 4/6, x = -4
    // gives 0, and x = 5 gives 5.
    const float c = t < 0.0f ? 0.0f : std::min(t, 6.0f);
    data[i] = (c * x) * 0.16666667f;
  }
}

void ActivationLeakyHardTanh::apply(float* data, long size)
{
  for (long i = 0; i < size; ++i)
  {
    const float x = data[i];
    // Values inside [min_val, max_val] and NaN pass through unchanged. With the defaults, x = 3
    // gives (3 - 1) * 0.01 + 1 = 1.02.
    if (x < min_val)
      data[i] = (x - min_val) * min_slope + min_val;
    else if (x > max_val)
      data[i] = (x - max_val) * max_slope + max_val;
  }
}

void ActivationSoftsign::apply(float* data, long size)
{
  // The denominator is at least 1, so it never divides by zero, and finite outputs stay inside
  // (-1, 1).
  for (long i = 0; i < size; ++i)
    data[i] = data[i] / (std::fabs(data[i]) + 1.0f);
}
} // namespace activations
} // namespace nam
