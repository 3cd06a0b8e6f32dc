/*
 * Builds JSON text by hand from values that are already spelled out. The number and string helpers
 * produce value texts, and the inline helpers join them on one line. JsonObject keeps its members
 * in the order they were added and writes one per line, indenting two spaces per depth. Nested
 * objects and arrays of objects pass their depth down, so each level indents one step further.
 */
#include "tools/model_generator/json_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace modelgen
{
namespace
{
std::string indent(int depth) { return std::string(2 * depth, ' '); }
} // namespace

std::string jsonFloat(float value)
{
  if (!std::isfinite(value))
    throw std::invalid_argument("JSON has no spelling for infinity or NaN");
  if (value == 0.0f)
    return "0.0";
  char text[32];
  // Tries 1 to 9 significant digits and stops at the first spelling that reads back exactly. Nine
  // digits always round-trip a float, so the text left after the loop is exact. For 0.1f, "%.1g"
  // gives "0.1", which strtof reads back as 0.1f, so one digit is kept.
  for (int digits = 1; digits <= 9; ++digits)
  {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value)
      break;
  }
  std::string written(text);
  // A whole value such as 3.0f prints as "3" under %g, so ".0" is appended to make it "3.0". A
  // spelling like "1e+10" already has an exponent and is left as it is.
  if (written.find_first_of(".e") == std::string::npos)
    written += ".0";
  return written;
}

std::string jsonFixed(double value, int decimals)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string jsonString(const std::string& text)
{
  std::string written = "\"";
  for (char c : text)
  {
    // Quotes and backslashes get a backslash in front of them. Other bytes, UTF-8 included, pass
    // through unchanged, and control characters are refused rather than escaped.
    if (c == '"' || c == '\\')
      written += '\\';
    else if (static_cast<unsigned char>(c) < 0x20)
      throw std::invalid_argument("control character in a JSON string");
    written += c;
  }
  return written + "\"";
}

std::string jsonInlineArray(const std::vector<std::string>& elements)
{
  std::string written = "[";
  for (size_t i = 0; i < elements.size(); ++i)
    written += (i ? ", " : "") + elements[i];
  return written + "]";
}

std::string jsonInlineObject(const std::vector<std::pair<std::string, std::string>>& fields)
{
  std::string written = "{";
  for (size_t i = 0; i < fields.size(); ++i)
    written += (i ? ", " : "") + jsonString(fields[i].first) + ": " + fields[i].second;
  return written + "}";
}

JsonObject& JsonObject::add(const std::string& key, const std::string& writtenValue)
{
  _members.push_back({key, writtenValue, {}, Member::Kind::written});
  return *this;
}

JsonObject& JsonObject::add(const std::string& key, const JsonObject& object)
{
  // A nested object is stored as a one-element vector, so all three kinds share one Member shape;
  // text() reads it back with front().
  _members.push_back({key, {}, {object}, Member::Kind::object});
  return *this;
}

JsonObject& JsonObject::add(const std::string& key, const std::vector<JsonObject>& objects)
{
  _members.push_back({key, {}, objects, Member::Kind::array});
  return *this;
}

// Every member line ends with a comma except the last one. Array elements sit at depth + 2 and
// their closing bracket at depth + 1. The closing brace gets no newline, so the caller decides
// what follows it.
std::string JsonObject::text(int depth) const
{
  std::string written = "{\n";
  for (size_t i = 0; i < _members.size(); ++i)
  {
    const Member& m = _members[i];
    written += indent(depth + 1) + jsonString(m.key) + ": ";
    switch (m.kind)
    {
    case Member::Kind::written:
      written += m.value;
      break;
    case Member::Kind::object:
      written += m.objects.front().text(depth + 1);
      break;
    case Member::Kind::array:
      written += "[\n";
      for (size_t j = 0; j < m.objects.size(); ++j)
        written += indent(depth + 2) + m.objects[j].text(depth + 2) + (j + 1 < m.objects.size() ? ",\n" : "\n");
      written += indent(depth + 1) + "]";
      break;
    }
    written += i + 1 < _members.size() ? ",\n" : "\n";
  }
  return written + indent(depth) + "}";
}
} // namespace modelgen
