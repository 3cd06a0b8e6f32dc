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
} // namespace nam
