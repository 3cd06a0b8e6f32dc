#pragma once

#include <string>
#include <utility>
#include <vector>

namespace modelgen
{
// Number and string texts with one fixed spelling each, so the same values always give the same
// bytes whatever library or locale writes them.

// The shortest decimal that reads back as the same float, always with a '.' or an exponent so
// every JSON reader takes it as a floating-point number; zero (of either sign) is "0.0".
std::string jsonFloat(float value);
// Fixed number of decimals.
std::string jsonFixed(double value, int decimals);
std::string jsonString(const std::string& text);
// Inline array of already written elements: [a, b, c].
std::string jsonInlineArray(const std::vector<std::string>& elements);
// Inline object of already written values: {"k": v, ...}.
std::string jsonInlineObject(const std::vector<std::pair<std::string, std::string>>& fields);

// A JSON object written one member per line, in the order the members were added.
class JsonObject
{
public:
  JsonObject& add(const std::string& key, const std::string& writtenValue);
  JsonObject& add(const std::string& key, const JsonObject& object);
  // An array of objects, one per line.
  JsonObject& add(const std::string& key, const std::vector<JsonObject>& objects);

  std::string text(int depth = 0) const;

private:
  struct Member
  {
    std::string key;
    std::string value;
    std::vector<JsonObject> objects;
    enum class Kind
    {
      written,
      object,
      array
    } kind;
  };
  std::vector<Member> _members;
};
} // namespace modelgen
