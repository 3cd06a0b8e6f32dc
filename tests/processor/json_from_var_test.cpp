/*
 * Checks that jsonFromVar turns a JUCE var into the same nlohmann json that the text route gives,
 * where the text route is JUCE's writer followed by nlohmann's parser. JUCE parses every input
 * first, and both conversions then start from the same var. The inputs are the config and metadata
 * of each embedded model file, three hand-written duplicate-name cases and 300 seeded random
 * objects from ConfigText. identical is stricter than nlohmann's ==, so a difference in number
 * kind or in the bits of a double counts as a mismatch. Strings that the text route cannot read
 * back must make both routes throw the same parse error.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BinaryData.h"
#include "processor/JsonFromVar.h"
#include "processor/ModelBank.h"

namespace
{
// The route the direct conversion replaces: JUCE's writer, then nlohmann's reader.
nlohmann::json viaText(const juce::var& value)
{
  return nlohmann::json::parse(juce::JSON::toString(value, true).toStdString());
}

juce::var parseWithJuce(const std::string& text)
{
  juce::var parsed;
  // The byte count is passed explicitly, so the text need not end in a null byte. On a parse error
  // the expectation fails, shows the first 200 characters, and the var is still returned.
  const auto result = juce::JSON::parse(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), parsed);
  EXPECT_TRUE(result.wasOk()) << result.getErrorMessage() << " in " << text.substr(0, 200);
  return parsed;
}

// nlohmann's == treats 5u and 5 as equal and compares doubles by value; here kinds and bits count.
testing::AssertionResult identical(const nlohmann::json& a, const nlohmann::json& b, const std::string& path = "")
{
  // nlohmann stores signed, unsigned and floating numbers as distinct types, so 5u against 5 fails
  // here before any value is compared.
  if (a.type() != b.type())
    return testing::AssertionFailure() << path << ": " << a.type_name() << " vs " << b.type_name();
  if (a.is_number_float())
  {
    const double x = a.get<double>(), y = b.get<double>();
    // Comparing bytes separates 0.0 from -0.0 and catches any last-bit difference that value
    // comparison would hide.
    if (std::memcmp(&x, &y, sizeof x) != 0)
      return testing::AssertionFailure() << path << ": " << a.dump() << " vs " << b.dump();
    return testing::AssertionSuccess();
  }
  if (a.is_array())
  {
    if (a.size() != b.size())
      return testing::AssertionFailure() << path << ": " << a.size() << " vs " << b.size() << " elements";
    for (std::size_t i = 0; i < a.size(); ++i)
      if (auto r = identical(a[i], b[i], path + "/" + std::to_string(i)); !r)
        return r;
    return testing::AssertionSuccess();
  }
  if (a.is_object())
  {
    if (a.size() != b.size())
      return testing::AssertionFailure() << path << ": " << a.size() << " vs " << b.size() << " members";
    // Equal member counts, plus every name of a being found in b, mean both objects have the same
    // set of names.
    for (auto it = a.begin(); it != a.end(); ++it)
    {
      if (!b.contains(it.key()))
        return testing::AssertionFailure() << path << ": no member " << it.key();
      if (auto r = identical(it.value(), b[it.key()], path + "/" + it.key()); !r)
        return r;
    }
    return testing::AssertionSuccess();
  }
  // What remains is null, boolean, string or an integer of a matching kind, and nlohmann's ==
  // compares these exactly.
  if (a != b)
    return testing::AssertionFailure() << path << ": " << a.dump() << " vs " << b.dump();
  return testing::AssertionSuccess();
}

// Random JSON text of the kinds model files hold, written the ways other writers write them.
class ConfigText
{
public:
  // A fixed seed makes each generator produce the same text on every run, so a failing text can be
  // reproduced.
  explicit ConfigText(unsigned seed) : rng(seed) {}

  std::string value(int depth)
  {
    // At depth 0 only kinds 0 to 5 are possible, all of them scalars, so recursion stops. Deeper
    // levels add arrays (6, 7) and objects (8), and numbers get two of the choices.
    const int kind = pick(depth > 0 ? 9 : 6);
    switch (kind)
    {
    case 0: return "null";
    case 1: return pick(2) ? "true" : "false";
    case 2: return integer();
    case 3:
    case 4: return number();
    case 5: return string(0);
    case 6:
    case 7: return array(depth - 1);
    default: return object(depth - 1);
    }
  }

  std::string object(int depth)
  {
    std::string text = "{";
    const int members = pick(6);
    for (int i = 0; i < members; ++i)
      text += (i ? ", " : "") + string(1) + ": " + value(depth); // JUCE refuses an empty name
    return text + "}";
  }

private:
  // Uniform over 0 to n-1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  std::string array(int depth)
  {
    std::string text = "[";
    const int elements = pick(8);
    for (int i = 0; i < elements; ++i)
      text += (i ? "," : "") + value(depth);
    return text + "]";
  }

  std::string integer()
  {
    // Values sit around the 32-bit limits, at one past 2^53 (which a double cannot hold exactly)
    // and at the largest 64-bit magnitudes.
    const long long values[] = {0, 1, -1, 7, 2147483647LL, 2147483648LL, -2147483648LL, -2147483649LL,
                                9007199254740993LL, -9223372036854775807LL, 9223372036854775807LL};
    if (pick(2))
      return std::to_string(values[pick(static_cast<int>(std::size(values)))]);
    // Otherwise a uniform integer within ±1,000,000.
    return std::to_string(std::uniform_int_distribution<long long>(-1000000, 1000000)(rng));
  }

  // Floats written shortest (as model files are), doubles with up to 16 significant digits, and
  // the edges of the writer's formats.
  std::string number()
  {
    const char* edges[] = {"0.0",  "-0.0", "1.0",     "48000",  "48000.0", "1e6",   "999999.5",
                           "1e-5", "1e-6", "1.5E+300", "-2e-300", "1e999", "-1e999", "4.9e-324"};
    char buffer[64];
    switch (pick(3))
    {
    case 0: return edges[pick(static_cast<int>(std::size(edges)))];
    case 1:
    {
      // A float in ±2 scaled by a power of ten from 1e-6 to 1e5. to_chars with no format writes
      // the shortest text that reads back to the same float.
      const float f = std::uniform_real_distribution<float>(-2.0f, 2.0f)(rng) *
                      std::pow(10.0f, static_cast<float>(pick(12) - 6));
      return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, f).ptr);
    }
    default:
    {
      const double d = std::uniform_real_distribution<double>(-1.0, 1.0)(rng) * std::pow(10.0, pick(40) - 20);
      // The precision ranges from 1 to 16 significant digits, over magnitudes from 1e-20 to 1e19.
      std::snprintf(buffer, sizeof buffer, "%.*g", 1 + pick(16), d);
      return buffer;
    }
    }
  }

  std::string string(int least)
  {
    const char* pieces[] = {"layers", "activation", "type", "LeakyReLU", "a b", "\\\"", "\\\\", "\\/", "\\n",
                            "\\t", "\\r", "\\b", "\\f", "\\u00e9", "\xc3\xa9", "\\u20ac", "\xe2\x82\xac",
                            "\\ud83d\\ude00", "\xf0\x9f\x98\x80", "\\u0001", "\x7f", "'"};
    std::string text = "\"";
    // string(0) can return an empty string, which is allowed as a value but not as a name.
    const int count = least + pick(4);
    for (int i = 0; i < count; ++i)
      text += pieces[pick(static_cast<int>(std::size(pieces)))];
    return text + "\"";
  }

  std::mt19937 rng;
};
} // namespace

TEST(JsonFromVar, EmbeddedFilesGiveWhatTheTextRouteGives)
{
  // Slot s maps to gain 1.0 + 0.5·s, the same mapping resourceNameForGain names.
  for (int slot = 0; slot < ModelBank::numSlots; ++slot)
  {
    int size = 0;
    const auto name = ModelBank::resourceNameForGain(1.0 + 0.5 * slot);
    const char* data = BinaryData::getNamedResource(name.toRawUTF8(), size);
    ASSERT_NE(data, nullptr) << name;
    const auto file = parseWithJuce(std::string(data, static_cast<std::size_t>(size)));
    for (const char* key : {"config", "metadata"})
    {
      const auto& part = file[key];
      ASSERT_FALSE(part.isVoid()) << name << " " << key;
      EXPECT_TRUE(identical(jsonFromVar(part), viaText(part))) << name << " " << key;
    }
  }
}

TEST(JsonFromVar, GeneratedConfigurationsGiveWhatTheTextRouteGives)
{
  std::vector<std::string> texts = {
    // JUCE keeps a raw character and its escaped surrogate pair as two names; nlohmann then takes the later.
    "{\"\xf0\x9f\x98\x80\": 1, \"\\ud83d\\ude00\": 2}", "{\"\\ud83d\\ude00\": 1, \"\xf0\x9f\x98\x80\": 2}",
    R"({"a": 1, "a": 2.5, "b": [], "c": {}})"};
  // Three hundred seeded depth-4 objects are added after the hand-written cases.
  for (unsigned seed = 1; seed <= 300; ++seed)
    texts.push_back(ConfigText(seed).object(4));
  for (const auto& text : texts)
  {
    const auto parsed = parseWithJuce(text);
    EXPECT_TRUE(identical(jsonFromVar(parsed), viaText(parsed))) << text;
  }
}

TEST(JsonFromVar, StringsTheWriterMakesUnreadableFailAsThroughText)
{
  // Each text parses in JUCE, but its string cannot survive the writer-and-reader route. The
  // direct conversion must then throw nlohmann's parse_error as well, not some other outcome.
  for (const char* text : {R"({"a": "\u0007"})", R"({"a": "x\ay"})", R"({"a": "\ud800"})", R"({"a": "\udc00x"})",
                           R"({"\ud83d": 1})", R"(["\ud83dA"])"})
  {
    const auto parsed = parseWithJuce(text);
    EXPECT_THROW(viaText(parsed), nlohmann::json::parse_error) << text;
    EXPECT_THROW(jsonFromVar(parsed), nlohmann::json::parse_error) << text;
  }
}

TEST(JsonFromVar, SeventeenDigitsKeepTheValueJuceRead)
{
  // The writer keeps 16 significant digits; the direct route keeps the double itself.
  const auto parsed = parseWithJuce("[0.30000000000000004]");
  // 0.1 + 0.2 is exactly the double JUCE read from the 17 digits, so the direct route keeps every
  // bit.
  EXPECT_EQ(jsonFromVar(parsed)[0].get<double>(), 0.1 + 0.2);
  EXPECT_EQ(viaText(parsed)[0].get<double>(), 0.3);
}
