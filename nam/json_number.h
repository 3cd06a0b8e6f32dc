#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nam
{
// The JSON library converts a boolean to float without complaint; model files admit only numbers
// there, so these readers fail with the library's own type error, as its double reader does.
inline float json_float(const nlohmann::json& j)
{
  if (!j.is_number())
    throw nlohmann::json::type_error::create(302, "type must be number, but is " + std::string(j.type_name()), &j);
  return j.get<float>();
}

inline float json_float_or(const nlohmann::json& object, const std::string& key, float fallback)
{
  const auto it = object.find(key);
  return it == object.end() ? fallback : json_float(*it);
}

inline std::vector<float> json_floats(const nlohmann::json& j)
{
  if (!j.is_array())
    throw nlohmann::json::type_error::create(302, "type must be array, but is " + std::string(j.type_name()), &j);
  std::vector<float> values;
  values.reserve(j.size());
  for (const auto& element : j)
    values.push_back(json_float(element));
  return values;
}

// Integers follow the same rule: a boolean where a count belongs is a type error.
inline int json_int(const nlohmann::json& j)
{
  if (!j.is_number())
    throw nlohmann::json::type_error::create(302, "type must be number, but is " + std::string(j.type_name()), &j);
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

inline std::vector<int> json_ints(const nlohmann::json& j)
{
  if (!j.is_array())
    throw nlohmann::json::type_error::create(302, "type must be array, but is " + std::string(j.type_name()), &j);
  std::vector<int> values;
  values.reserve(j.size());
  for (const auto& element : j)
    values.push_back(json_int(element));
  return values;
}
} // namespace nam
