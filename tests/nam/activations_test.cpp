/*
 * Exercises the activation kinds through three layers: the reader that turns a string or object
 * into an ActivationConfig, the factory that hands out a shared object or builds a private one,
 * and in-place apply over flat arrays, whole matrices and column blocks. activation_for runs
 * reader then factory, and apply_one pushes a single float through the flat form. Tables pin
 * values and exact single-precision bits, reader defaults and error messages, and which kinds come
 * from the shared map Activation::_activations. Separate tests show how PReLU maps its slope list
 * onto flat indices and matrix rows, and that LeakyReLU's fast path matches a plain select on
 * special values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "nam/activations.h"
#include "support/failure_of.h"

namespace
{
using nam::activations::Activation;
using nam::activations::ActivationConfig;
using nam::activations::ActivationType;
using nlohmann::json;

std::shared_ptr<Activation> activation_for(const json& j)
{
  // Reader then factory; for a shared kind the pointer returned is the map's own object.
  return Activation::get_activation(ActivationConfig::from_json(j));
}

float apply_one(Activation& activation, float x)
{
  // x is a by-value copy, so the flat form rewrites only this local value.
  activation.apply(&x, 1);
  return x;
}

template <typename Exception>
std::string reader_failure(const json& j)
{
  // Returns the text of the Exception that ActivationConfig::from_json throws for j.
  return failure_of<Exception>([&] { ActivationConfig::from_json(j); });
}
} // namespace

TEST(Activations, FormulasOnATableOfInputs)
{
  // LeakyHardtanh leaks past its bounds: with the defaults [-1, 1] and slope 0.01, 2 gives 1 +
  // 0.01·1 = 1.01; with min_val -2 and max_slope 0.5, -3 gives -2 + 0.01·(-1) = -2.01 and 3 gives
  // 1 + 0.5·2 = 2. Hardswish matches x·(x + 3)/6 between -3 and 3, so 1 gives 4/6, and it is 0
  // below -3 and x above 3.
  const struct
  {
    // A bare name string, or an object with "type" and parameters.
    json config;
    float x;
    float y;
  } cases[] = {
    {"Tanh", 0.0f, 0.0f},
    {"Tanh", 0.5f, 0.46211716f},
    {"Tanh", -20.0f, -1.0f},
    {"Hardtanh", 2.0f, 1.0f},
    {"Hardtanh", -2.0f, -1.0f},
    {"Hardtanh", 0.3f, 0.3f},
    {"Fasttanh", 0.0f, 0.0f},
    {"Fasttanh", 1.0f, 0.7618435f},
    {"Fasttanh", -1.0f, -0.7618435f},
    {"ReLU", -0.5f, 0.0f},
    {"ReLU", 2.5f, 2.5f},
    {"LeakyReLU", -2.0f, -0.02f},
    {"LeakyReLU", 3.0f, 3.0f},
    {{{"type", "LeakyReLU"}, {"negative_slope", 0.5}}, -2.0f, -1.0f},
    {"PReLU", -1.0f, -0.01f},
    {{{"type", "PReLU"}, {"negative_slope", 0.2}}, -2.0f, -0.4f},
    {"Sigmoid", 0.0f, 0.5f},
    {"Sigmoid", 2.0f, 0.8807971f},
    {"SiLU", 1.0f, 0.7310586f},
    {"SiLU", -1.0f, -0.26894143f},
    {"Hardswish", -3.0f, 0.0f},
    {"Hardswish", -4.0f, 0.0f},
    {"Hardswish", 1.0f, 0.6666667f},
    {"Hardswish", 3.0f, 3.0f},
    {"Hardswish", -1.0f, -0.33333334f},
    {"Hardswish", 5.0f, 5.0f},
    {"LeakyHardtanh", 2.0f, 1.01f},
    {"LeakyHardtanh", -2.0f, -1.01f},
    {"LeakyHardtanh", 1.0f, 1.0f},
    {"LeakyHardtanh", -1.0f, -1.0f},
    {"LeakyHardTanh", 0.5f, 0.5f},
    {{{"type", "LeakyHardtanh"}, {"min_val", -2}, {"max_slope", 0.5}}, -3.0f, -2.01f},
    {{{"type", "LeakyHardtanh"}, {"min_val", -2}, {"max_slope", 0.5}}, 3.0f, 2.0f},
    {"Softsign", 1.0f, 0.5f},
    {"Softsign", -3.0f, -0.75f},
  };
  for (const auto& c : cases)
  {
    // std::to_string prints six decimals, enough to tell the rows apart in the trace.
    SCOPED_TRACE(c.config.dump() + " at " + std::to_string(c.x));
    auto activation = activation_for(c.config);
    ASSERT_NE(activation, nullptr);
    // FLOAT_EQ allows a few ulps; the next test demands exact bits.
    EXPECT_FLOAT_EQ(apply_one(*activation, c.x), c.y);
  }
}

// The single-precision constants and operation order are part of the result, bit for bit.
TEST(Activations, ExactSinglePrecisionResults)
{
  auto hardswish = activation_for("Hardswish");
  EXPECT_EQ(apply_one(*hardswish, 1.0f), 0.6666667f);
  EXPECT_EQ(apply_one(*hardswish, -1.0f), -0.33333334f);
  EXPECT_EQ(apply_one(*hardswish, 3.0f), 3.0f);
  // The reference multiplies in float, so LeakyReLU must use the float 0.01f and not a double
  // slope.
  EXPECT_EQ(apply_one(*activation_for("LeakyReLU"), -2.0f), 0.01f * -2.0f);
  EXPECT_EQ(apply_one(*activation_for("Fasttanh"), 1.0f), 0.7618435f);

  // Over a sweep of inputs, so that an equivalent formula (a tanh-based sigmoid) shows in the
  // last bits somewhere.
  auto sigmoid = activation_for("Sigmoid");
  auto silu = activation_for("SiLU");
  auto tanh = activation_for("Tanh");
  // 801 inputs from -20.12 to 20.12 in steps of 0.0503, each compared exactly against a plain
  // float expression.
  for (int i = -400; i <= 400; ++i)
  {
    const float x = static_cast<float>(i) * 0.0503f;
    // Sigmoid must be 1 / (exp(-x) + 1) in float, and SiLU that same value times x.
    ASSERT_EQ(apply_one(*sigmoid, x), 1.0f / (std::exp(-x) + 1.0f)) << x;
    ASSERT_EQ(apply_one(*silu, x), (1.0f / (std::exp(-x) + 1.0f)) * x) << x;
    ASSERT_EQ(apply_one(*tanh, x), std::tanh(x)) << x;
  }
}

TEST(Activations, FasttanhIsOddAndOvershootsSlightly)
{
  auto fasttanh = activation_for("Fasttanh");
  // Odd symmetry must hold exactly, far out into the saturated range as well.
  for (float x : {0.1f, 0.7f, 1.5f, 3.0f, 10.0f, 250.0f})
    EXPECT_EQ(apply_one(*fasttanh, -x), -apply_one(*fasttanh, x)) << x;
  EXPECT_NEAR(apply_one(*fasttanh, 10.0f), 1.00033f, 1e-5f);
  // Unlike tanh, the approximation goes past 1 for large inputs.
  EXPECT_GT(apply_one(*fasttanh, 10.0f), 1.0f);
  EXPECT_NEAR(apply_one(*fasttanh, 1e4f), 0.82122666f / 0.8146427f, 1e-4f);
}

TEST(Activations, NonPositiveSizesChangeNothing)
{
  // Every flat form must treat a count of 0 or below as empty and leave the data alone.
  for (const char* name : {"Tanh", "Hardtanh", "Fasttanh", "ReLU", "LeakyReLU", "PReLU", "Sigmoid", "SiLU",
                           "Hardswish", "LeakyHardtanh", "Softsign"})
  {
    SCOPED_TRACE(name);
    float data[2] = {-5.0f, 7.0f};
    auto activation = activation_for(name);
    activation->apply(data, 0);
    activation->apply(data, -3);
    EXPECT_EQ(data[0], -5.0f);
    EXPECT_EQ(data[1], 7.0f);
  }
}

// The matrix and block forms of a kind agree with its flat form on whole columns.
TEST(Activations, MatrixAndBlockFormsFollowTheFlatForm)
{
  Eigen::MatrixXf input(3, 4);
  // The comma initializer fills row by row while storage is column-major, so each column's three
  // values sit together.
  input << -2.0f, -0.5f, 0.0f, 0.5f, 1.0f, 2.0f, -3.0f, 4.0f, -1.0f, 0.25f, -0.75f, 6.0f;
  // Kinds whose matrix and block forms must match the flat form element for element; PReLU is
  // tested apart because its block form follows flat indices.
  for (const char* name : {"Tanh", "Fasttanh", "LeakyReLU", "Sigmoid", "SiLU", "Hardswish", "Softsign"})
  {
    SCOPED_TRACE(name);
    auto activation = activation_for(name);
    Eigen::MatrixXf flat = input;
    activation->apply(flat.data(), flat.size());

    Eigen::MatrixXf whole = input;
    activation->apply(whole);
    EXPECT_EQ(whole, flat);

    Eigen::MatrixXf columns = input;
    // A leading block of two columns: those columns change, the rest stay as input.
    activation->apply(columns.leftCols(2));
    EXPECT_EQ(columns.leftCols(2), flat.leftCols(2));
    EXPECT_EQ(columns.rightCols(2), input.rightCols(2));

    Eigen::MatrixXf one_column = input;
    activation->apply(one_column.middleCols(2, 1));
    EXPECT_EQ(one_column.col(2), flat.col(2));
    EXPECT_EQ(one_column.col(1), input.col(1));

    Eigen::MatrixXf middle = input;
    // A block of all rows and the middle two columns covers exactly those columns' storage, so it
    // must match the flat result there and leave columns 0 and 3 alone.
    activation->apply(middle.block(0, 1, 3, 2));
    EXPECT_EQ(middle.middleCols(1, 2), flat.middleCols(1, 2));
    EXPECT_EQ(middle.col(0), input.col(0));
    EXPECT_EQ(middle.col(3), input.col(3));
  }
}

TEST(Activations, PReLUSlopeRules)
{
  // Two slopes: flat index i takes slope i mod 2.
  auto two = activation_for({{"type", "PReLU"}, {"negative_slopes", {0.1, 0.2}}});

  float flat[3] = {-1.0f, -1.0f, -1.0f};
  two->apply(flat, 3);
  EXPECT_FLOAT_EQ(flat[0], -0.1f);
  EXPECT_FLOAT_EQ(flat[1], -0.2f);
  // Index 2 wraps back to the first slope.
  EXPECT_FLOAT_EQ(flat[2], -0.1f);

  // The matrix form gives row r slope r, in every column.
  Eigen::MatrixXf matrix = Eigen::MatrixXf::Constant(2, 3, -1.0f);
  // A positive entry must pass through unchanged.
  matrix(1, 2) = 5.0f;
  two->apply(matrix);
  for (int c = 0; c < 3; ++c)
    EXPECT_FLOAT_EQ(matrix(0, c), -0.1f) << c;
  EXPECT_FLOAT_EQ(matrix(1, 0), -0.2f);
  EXPECT_FLOAT_EQ(matrix(1, 1), -0.2f);
  EXPECT_EQ(matrix(1, 2), 5.0f);

  // The block forms use flat indices: with an odd row count the slopes no longer follow rows.
  Eigen::MatrixXf odd = Eigen::MatrixXf::Constant(3, 2, -1.0f);
  // In this 3×2 block, flat index 3 is row 0 of column 1, yet it gets the second slope, 0.2.
  two->apply(odd.leftCols(2));
  const float expected[6] = {-0.1f, -0.2f, -0.1f, -0.2f, -0.1f, -0.2f};
  for (int i = 0; i < 6; ++i)
    EXPECT_FLOAT_EQ(odd.data()[i], expected[i]) << i;

  // More rows than slopes: the list is reused cyclically, never read past.
  Eigen::MatrixXf tall = Eigen::MatrixXf::Constant(3, 1, -1.0f);
  two->apply(tall);
  // Row 2 takes slope 2 mod 2 = 0, which is 0.1.
  EXPECT_FLOAT_EQ(tall(2, 0), -0.1f);
}

TEST(Activations, PReLUWithoutSlopesIsRejectedWhenBuilt)
{
  // The reader keeps an empty list rather than treating it as absent; only building rejects it.
  const ActivationConfig config = ActivationConfig::from_json({{"type", "PReLU"}, {"negative_slopes", json::array()}});
  ASSERT_TRUE(config.negative_slopes.has_value());
  EXPECT_TRUE(config.negative_slopes->empty());
  EXPECT_THROW(Activation::get_activation(config), std::runtime_error);
  EXPECT_THROW(nam::activations::ActivationPReLU(std::vector<float>{}), std::runtime_error);
}

TEST(Activations, ReaderForms)
{
  // A bare name sets no parameters, while the object forms fill defaults: LeakyReLU a slope of
  // 0.01, LeakyHardtanh -1, 1, 0.01 and 0.01. A key a kind does not use, such as Tanh's
  // negative_slope, is ignored, and for PReLU a single negative_slope wins and the list is
  // dropped.
  const struct
  {
    json j;
    ActivationType type;
    std::optional<float> negative_slope;
    std::optional<std::vector<float>> negative_slopes;
    // Parameters the reader leaves unset stay empty optionals, so a default shows only where the
    // reader fills one in.
    std::optional<float> min_val, max_val, min_slope, max_slope;
  } cases[] = {
    {"Tanh", ActivationType::Tanh, {}, {}, {}, {}, {}, {}},
    {"Softsign", ActivationType::Softsign, {}, {}, {}, {}, {}, {}},
    {"LeakyReLU", ActivationType::LeakyReLU, {}, {}, {}, {}, {}, {}},
    {"PReLU", ActivationType::PReLU, {}, {}, {}, {}, {}, {}},
    {"LeakyHardTanh", ActivationType::LeakyHardtanh, {}, {}, {}, {}, {}, {}},
    {"LeakyHardtanh", ActivationType::LeakyHardtanh, {}, {}, {}, {}, {}, {}},
    {{{"type", "Tanh"}, {"negative_slope", 3}}, ActivationType::Tanh, {}, {}, {}, {}, {}, {}},
    {{{"type", "LeakyReLU"}}, ActivationType::LeakyReLU, 0.01f, {}, {}, {}, {}, {}},
    {{{"type", "LeakyReLU"}, {"negative_slope", 0.3}}, ActivationType::LeakyReLU, 0.3f, {}, {}, {}, {}, {}},
    {{{"type", "PReLU"}}, ActivationType::PReLU, {}, {}, {}, {}, {}, {}},
    {{{"type", "PReLU"}, {"negative_slope", 0.2}, {"negative_slopes", {0.1, 0.3}}},
     ActivationType::PReLU, 0.2f, {}, {}, {}, {}, {}},
    {{{"type", "PReLU"}, {"negative_slopes", {0.1, 0.3}}},
     ActivationType::PReLU, {}, std::vector<float>{0.1f, 0.3f}, {}, {}, {}, {}},
    {{{"type", "LeakyHardtanh"}}, ActivationType::LeakyHardtanh, {}, {}, -1.0f, 1.0f, 0.01f, 0.01f},
    {{{"type", "LeakyHardTanh"}, {"min_val", -2}}, ActivationType::LeakyHardtanh, {}, {}, -2.0f, 1.0f, 0.01f, 0.01f},
    {{{"type", "LeakyHardtanh"}, {"max_val", 3}, {"min_slope", 0.1}, {"max_slope", 0.2}},
     ActivationType::LeakyHardtanh, {}, {}, -1.0f, 3.0f, 0.1f, 0.2f},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.j.dump());
    const ActivationConfig config = ActivationConfig::from_json(c.j);
    EXPECT_EQ(config.type, c.type);
    EXPECT_EQ(config.negative_slope, c.negative_slope);
    EXPECT_EQ(config.negative_slopes, c.negative_slopes);
    EXPECT_EQ(config.min_val, c.min_val);
    EXPECT_EQ(config.max_val, c.max_val);
    EXPECT_EQ(config.min_slope, c.min_slope);
    EXPECT_EQ(config.max_slope, c.max_slope);
  }
}

TEST(Activations, ReaderErrors)
{
  // Names are matched exactly, apart from the two spellings of LeakyHardtanh, and any value that
  // is neither string nor object gets its own message.
  const struct
  {
    json j;
    std::string message;
  } runtime_cases[] = {
    {"relu", "Unknown activation type: relu"},
    {"Leakyrelu", "Unknown activation type: Leakyrelu"},
    {"", "Unknown activation type: "},
    {{{"type", "GELU"}}, "Unknown activation type: GELU"},
    {5, "Invalid activation config: expected string or object"},
    {true, "Invalid activation config: expected string or object"},
    {nullptr, "Invalid activation config: expected string or object"},
    {json::array({"Tanh"}), "Invalid activation config: expected string or object"},
  };
  for (const auto& c : runtime_cases)
  {
    SCOPED_TRACE(c.j.dump());
    EXPECT_EQ(reader_failure<std::runtime_error>(c.j), c.message);
  }

  // The JSON library's own errors pass through.
  const json type_cases[] = {
    {{"type", 3}},
    {{"type", "LeakyReLU"}, {"negative_slope", nullptr}},
    {{"type", "LeakyReLU"}, {"negative_slope", "0.1"}},
    {{"type", "LeakyReLU"}, {"negative_slope", true}},
    {{"type", "LeakyHardtanh"}, {"max_slope", nullptr}},
    {{"type", "PReLU"}, {"negative_slope", nullptr}},
    {{"type", "PReLU"}, {"negative_slopes", 0.1}},
    {{"type", "PReLU"}, {"negative_slopes", {0.1, "x"}}},
  };
  for (const auto& j : type_cases)
  {
    SCOPED_TRACE(j.dump());
    const std::string error = reader_failure<json::type_error>(j);
    // rfind at 0 tests that the message starts with the library's error code; the text after it is
    // the library's.
    EXPECT_EQ(error.rfind("[json.exception.type_error.302]", 0), 0u) << error;
  }

  // An object without a "type" names no kind at all.
  EXPECT_EQ(reader_failure<json::out_of_range>(json::object()), "[json.exception.out_of_range.403] key 'type' not found");
  EXPECT_EQ(reader_failure<json::out_of_range>({{"negative_slope", 0.1}}),
            "[json.exception.out_of_range.403] key 'type' not found");
}

TEST(Activations, SharedAndPrivateObjects)
{
  const struct
  {
    json j;
    const char* shared_key; // nullptr: a private object
  } cases[] = {
    {"Tanh", "Tanh"},
    {{{"type", "Tanh"}}, "Tanh"},
    {"Hardtanh", "Hardtanh"},
    {"Fasttanh", "Fasttanh"},
    {"ReLU", "ReLU"},
    {"Sigmoid", "Sigmoid"},
    {"SiLU", "SiLU"},
    {"Hardswish", "Hardswish"},
    {"Softsign", "Softsign"},
    {"LeakyReLU", "LeakyReLU"},
    {{{"type", "LeakyReLU"}}, nullptr},
    {"PReLU", nullptr},
    {{{"type", "PReLU"}, {"negative_slopes", {0.5}}}, nullptr},
    {"LeakyHardtanh", nullptr},
    {{{"type", "LeakyHardTanh"}}, nullptr},
  };
  // The shared map holds 11 objects; each row names the key its object must come from, or none.
  ASSERT_EQ(Activation::_activations.size(), 11u);
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.j.dump());
    // Two requests tell sharing apart: a shared kind returns the same pointer twice, a private one
    // a new object each time.
    auto first = activation_for(c.j);
    auto second = activation_for(c.j);
    ASSERT_NE(first, nullptr);
    if (c.shared_key)
    {
      EXPECT_EQ(first, Activation::_activations.at(c.shared_key));
      EXPECT_EQ(first, second);
    }
    else
    {
      EXPECT_NE(first, second);
      // use_count 1: the factory keeps no reference of its own to a private object.
      EXPECT_EQ(first.use_count(), 1);
      for (const auto& entry : Activation::_activations)
        EXPECT_NE(first, entry.second) << entry.first;
    }
  }
  ActivationConfig unknown{};
  // The factory returns nullptr for this type value instead of throwing.
  unknown.type = static_cast<ActivationType>(11);
  EXPECT_EQ(Activation::get_activation(unknown), nullptr);
}

// A private LeakyReLU from the object form has the shared object's slope, and each PReLU form its
// own slopes.
TEST(Activations, PrivateObjectsCarryTheirParameters)
{
  // Object LeakyReLU with no slope uses 0.01, so -3 gives -0.03; PReLU without slopes behaves the
  // same.
  EXPECT_FLOAT_EQ(apply_one(*activation_for({{"type", "LeakyReLU"}}), -3.0f), -0.03f);
  EXPECT_FLOAT_EQ(apply_one(*activation_for("PReLU"), -3.0f), -0.03f);
  EXPECT_FLOAT_EQ(apply_one(*activation_for({{"type", "PReLU"}}), -3.0f), -0.03f);
  // negative_slope 0.2 overrides the one-entry list, so -1 gives -0.2.
  EXPECT_FLOAT_EQ(apply_one(*activation_for({{"type", "PReLU"}, {"negative_slope", 0.2}, {"negative_slopes", {0.1}}}),
                            -1.0f),
                  -0.2f);

  // Built straight from a config with only max_val set; the factory fills the other bounds and
  // slopes with the same defaults as the reader.
  ActivationConfig leaky_hard{};
  leaky_hard.type = ActivationType::LeakyHardtanh;
  leaky_hard.max_val = 0.5f;
  auto activation = Activation::get_activation(leaky_hard);
  auto* typed = dynamic_cast<nam::activations::ActivationLeakyHardTanh*>(activation.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->min_val, -1.0f);
  EXPECT_EQ(typed->max_val, 0.5f);
  EXPECT_EQ(typed->min_slope, 0.01f);
  EXPECT_EQ(typed->max_slope, 0.01f);
}

// LeakyReLU's vectorised form must give the select's values for every input and slope, special
// values included (only the sign of a zero may differ).
TEST(Activations, LeakyReluMatchesItsSelectForSpecialValues)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> inputs = {-2.0f, -1e-30f, 0.0f, -0.0f, 3.0f, inf, -inf, nan, 1e38f, -1e38f};
  // Slopes include 0, 1, negatives, inf and NaN, where slope·x can itself be NaN, as inf·0 is.
  for (const float slope : {0.01f, 0.0f, 1.0f, -0.5f, 5.0f, inf, nan})
  {
    SCOPED_TRACE(slope);
    nam::activations::ActivationLeakyReLU activation(slope);
    std::vector<float> data(inputs);
    activation.apply(data.data(), static_cast<long>(data.size()));
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
      const float x = inputs[i];
      // The reference select: positive inputs pass through, everything else, NaN and both zeros
      // included, is multiplied by the slope.
      const float want = x > 0.0f ? x : slope * x;
      // NaN never compares equal, so it is checked by kind; EXPECT_EQ treats 0 and -0 as equal,
      // which allows the sign difference.
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(data[i])) << x;
      else
        EXPECT_EQ(data[i], want) << x;
    }
  }
}
