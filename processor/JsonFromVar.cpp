/*
 * Converts a JUCE var tree into nlohmann JSON by recursing over each value's kind. Strings are
 * re-encoded from JUCE's characters into UTF-8, with surrogate pairs joined into one code point. A
 * BEL character or an unpaired surrogate throws nlohmann's own parse error, so a caller gets the
 * same failure the text route would give.
 */
#include "processor/JsonFromVar.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace
{
// Throws nlohmann's parse_error with id 101 at byte position 0, so one catch of that type handles
// both routes.
[[noreturn]] void rejectString(const std::string& reason)
{
  throw nlohmann::json::parse_error::create(101, 0, "syntax error while parsing value - invalid string: " + reason,
                                            nullptr);
}

// Encodes one code point as 1 to 4 UTF-8 bytes. For example, U+00E9 is below 0x800, so it becomes
// 0xC0|(0xE9>>6) = 0xC3 followed by 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, std::uint32_t c)
{
  if (c < 0x80)
    out += static_cast<char>(c);
  else if (c < 0x800)
  {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  else if (c < 0x10000)
  {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  else
  {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isHighSurrogate(std::uint32_t c)
{
  return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(std::uint32_t c)
{
  return c >= 0xDC00 && c <= 0xDFFF;
}

// The writer escapes every character outside printable ASCII as UTF-16 units, which nlohmann joins
// back into code points; JUCE's reader keeps an escaped surrogate as a character of its own.
std::string stringFromJuce(const juce::String& text)
{
  const char* raw = text.toRawUTF8();
  const auto bytes = text.getNumBytesAsUTF8();
  // Fast path: when every byte is ASCII and none is BEL, the UTF-8 bytes are already the answer
  // and need no decoding.
  bool plain = true;
  for (std::size_t i = 0; i < bytes && plain; ++i)
    plain = static_cast<unsigned char>(raw[i]) < 0x80 && raw[i] != '\a';
  if (plain)
    return std::string(raw, bytes);

  std::string out;
  out.reserve(bytes);
  // Walks characters rather than bytes; the terminating zero character ends the loop.
  for (auto p = text.getCharPointer();;)
  {
    auto c = static_cast<std::uint32_t>(p.getAndAdvance());
    if (c == 0)
      return out;
    if (c == '\a')
      rejectString("forbidden character after backslash");
    if (isLowSurrogate(c))
      rejectString("surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
    if (isHighSurrogate(c))
    {
      // A high surrogate at the very end reads the terminating 0 here, which is not a low
      // surrogate, so it is rejected as well.
      const auto low = static_cast<std::uint32_t>(p.getAndAdvance());
      if (!isLowSurrogate(low))
        rejectString("surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
      // Joins the pair into one code point: D83D followed by DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(out, c);
  }
}
} // namespace

nlohmann::json jsonFromVar(const juce::var& value)
{
  if (value.isString())
    return stringFromJuce(value.toString());
  if (value.isVoid())
    return nullptr;
  if (value.isBool())
    return static_cast<bool>(value);
  if (value.isDouble())
  {
    const auto number = static_cast<double>(value);
    return std::isfinite(number) ? nlohmann::json(number) : nlohmann::json(nullptr);
  }
  // Tested after isDouble. Both 32-bit and 64-bit JUCE integers are widened to int64 before the
  // sign decides how they are stored.
  if (value.isInt() || value.isInt64())
  {
    const auto number = static_cast<juce::int64>(value);
    return number >= 0 ? nlohmann::json(static_cast<std::uint64_t>(number)) : nlohmann::json(number);
  }
  if (const auto* array = value.getArray())
  {
    auto result = nlohmann::json::array();
    // Fills the underlying vector in place after one reserve; nested arrays and objects are
    // handled by the recursion.
    auto& elements = result.get_ref<nlohmann::json::array_t&>();
    elements.reserve(static_cast<std::size_t>(array->size()));
    for (const auto& element : *array)
      elements.push_back(jsonFromVar(element));
    return result;
  }
  if (auto* object = value.getDynamicObject())
  {
    auto result = nlohmann::json::object();
    auto& members = result.get_ref<nlohmann::json::object_t&>();
    // Two names JUCE keeps apart can meet here (a character and its escaped surrogate pair); as
    // in nlohmann's reader, the later one wins.
    for (const auto& property : object->getProperties())
      members.insert_or_assign(stringFromJuce(property.name.toString()), jsonFromVar(property.value));
    return result;
  }
  // JUCE's reader gives none of the other kinds (undefined, methods, binary data).
  throw std::invalid_argument("jsonFromVar: a value JUCE's JSON reader does not give");
}
