/*
 * Checks the model generator's JSON text builders: jsonFloat's number format and JsonObject's
 * ordered output and string escaping, each confirmed by parsing the text with nlohmann::json.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "tools/model_generator/json_text.h"

using namespace modelgen;

TEST(JsonText, FloatsAreShortestRoundTripAndAlwaysFloatingPoint)
{
  const struct
  {
    float value;
    const char* text;
  } cases[] = {{0.0f, "0.0"},       {-0.0f, "0.0"},   {1.0f, "1.0"},     {-3.0f, "-3.0"},
               {0.5f, "0.5"},       {0.01f, "0.01"},  {1e-5f, "1e-05"},  {123456.0f, "123456.0"},
               {1e10f, "1e+10"},    {0.1f, "0.1"},    {-5.678972f, "-5.678972"}};
  for (const auto& c : cases)
    EXPECT_EQ(jsonFloat(c.value), c.text);
  // The largest, smallest normal and smallest subnormal floats, plus values with full-width
  // mantissas, must survive strtof exactly.
  for (float v : {3.4028235e38f, 1.17549435e-38f, 1.4e-45f, 0.33333334f, -2.7182817f})
  {
    const std::string text = jsonFloat(v);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
    EXPECT_TRUE(nlohmann::json::parse(text).is_number_float()) << text;
  }
  EXPECT_THROW(jsonFloat(std::numeric_limits<float>::infinity()), std::invalid_argument);
  EXPECT_THROW(jsonFloat(std::nanf("")), std::invalid_argument);
}

TEST(JsonText, ObjectsKeepTheirMemberOrderAndParse)
{
  JsonObject inner;
  inner.add("z", "1").add("a", jsonString("say \"hi\"\\"));
  JsonObject outer;
  outer.add("b", jsonInlineArray({"1", "2.5"}))
    .add("a", inner)
    .add("list", std::vector<JsonObject>{inner, inner})
    .add("flat", jsonInlineObject({{"k", "null"}}));
  // ordered_json keeps the insertion order, so the key list shows whether text() preserved it.
  const auto parsed = nlohmann::ordered_json::parse(outer.text());
  std::vector<std::string> keys;
  for (const auto& item : parsed.items())
    keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "list", "flat"}));
  EXPECT_EQ(parsed["a"]["a"], "say \"hi\"\\");
  EXPECT_EQ(parsed["list"].size(), 2u);
  EXPECT_TRUE(parsed["flat"]["k"].is_null());
  EXPECT_EQ(outer.text(), outer.text());
  // A raw newline is refused rather than escaped.
  EXPECT_THROW(jsonString("line\nbreak"), std::invalid_argument);
}
