#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nam
{
// The JSON library converts a boolean to float without complaint; model files admit only numbers
// there, so these readers fail with the library's own type error, as its double reader does.
inline nlohmann::json::type_error json_type_error(const char* expected, const nlohmann::json& j)
{
  return nlohmann::json::type_error::create(302, std::string("type must be ") + expected + ", but is " + j.type_name(),
                                            &j);
}

// A finite number beyond the target type cannot be converted at all; the library's own
// out_of_range error (406, as for a parsed number that overflows) says so.
inline nlohmann::json::out_of_range json_range_error(const char* type, const nlohmann::json& j)
{
  return nlohmann::json::out_of_range::create(406, "number " + j.dump() + " does not fit " + type, &j);
}

inline float json_float(const nlohmann::json& j)
{
  if (!j.is_number())
    throw json_type_error("number", j);
  const double value = j.get<double>();
  if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
    throw json_range_error("a float", j);
  return static_cast<float>(value);
}

inline float json_float_or(const nlohmann::json& object, const std::string& key, float fallback)
{
  const auto it = object.find(key);
  return it == object.end() ? fallback : json_float(*it);
}

// Integers follow the same rule; a fraction is cut toward zero, as the library's own reader does.
inline int json_int(const nlohmann::json& j)
{
  if (!j.is_number())
    throw json_type_error("number", j);
  if (j.is_number_unsigned())
  {
    if (j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
      throw json_range_error("an int", j);
  }
  else if (j.is_number_integer())
  {
    const std::int64_t value = j.get<std::int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
      throw json_range_error("an int", j);
  }
  else
  {
    // Cut toward zero first: -0.5 and 2147483647.5 still fit.
    const double value = std::trunc(j.get<double>());
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()))
      throw json_range_error("an int", j);
  }
  return j.get<int>();
}

// The library's value(key, default), with json_int's rule for a present value.
inline int json_int_or(const nlohmann::json& object, const std::string& key, int fallback)
{
  if (!object.is_object())
    throw nlohmann::json::type_error::create(306, "cannot use value() with " + std::string(object.type_name()),
                                             &object);
  const auto it = object.find(key);
  return it == object.end() ? fallback : json_int(*it);
}

template <typename Value, typename Reader>
std::vector<Value> json_array_of(const nlohmann::json& j, Reader read)
{
  if (!j.is_array())
    throw json_type_error("array", j);
  std::vector<Value> values;
  values.reserve(j.size());
  for (const auto& element : j)
    values.push_back(read(element));
  return values;
}

inline std::vector<float> json_floats(const nlohmann::json& j)
{
  return json_array_of<float>(j, json_float);
}

inline std::vector<int> json_ints(const nlohmann::json& j)
{
  return json_array_of<int>(j, json_int);
}
} // namespace nam
