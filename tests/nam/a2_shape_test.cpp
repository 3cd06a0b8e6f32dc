/*
 * Checks the test that decides whether a WaveNet config has the one fixed A2 layout, and the two
 * constant tables that layout uses. Each row of the main table starts from a fresh fixture config
 * for a given channel count. It applies one edit to the whole config or to its first layer array,
 * then states whether is_a2_shape must still accept the result. The predicate is called once with
 * a pointer for the channel count and once with nullptr, and the count may be written only on
 * acceptance. A second table shows that JSON type errors met during the check reach the caller
 * instead of becoming false, and a last test sums the kernel and dilation tables.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "nam/wavenet/a2_shape.h"
#include "tests/nam/a2_fixture.h"

namespace
{
using nlohmann::json;
using Edit = std::function<void(json& config, json& layers)>;

// One table row: a label shown in the trace, an edit applied to a fresh config, and the verdict
// is_a2_shape must give afterwards.
struct ShapeCase
{
  const char* name;
  // Receives the whole config and a reference to its first layer array; either may be changed.
  Edit edit;
  bool passes;
};

// Edits that work on the layer reach the first entry of "layers". The reference is taken before
// the edit, so an edit that replaces or resizes config["layers"] must go through config instead.
json& layer_array(json& config)
{
  return config["layers"][0];
}

Edit set(const char* key, json value)
{
  // Captures the key pointer and a copy of value, so the same edit can run once per row for each
  // channel count without sharing state.
  return [key, value](json&, json& l) { l[key] = value; };
}

Edit erase(const char* key)
{
  return [key](json&, json& l) { l.erase(key); };
}

json repeated(const json& value, int count)
{
  // Builds an array of count copies; a count of 0 or below gives an empty array.
  json list = json::array();
  for (int i = 0; i < count; ++i)
    list.push_back(value);
  return list;
}

json slopes(double slope)
{
  // 23 LeakyReLU objects with one slope, one per layer, since a list of another length fails, as
  // the "22 activations" row shows.
  return repeated({{"type", "LeakyReLU"}, {"negative_slope", slope}}, 23);
}

// Rows run in order against fresh configs. The slope rows bound the tolerance: a slope 5e-8 from
// 0.01 is accepted, one 2e-7 away is refused. Absent or null optional keys pass, but a list of the
// wrong length or a feature switched on fails. A head_scale string gives false rather than a type
// error, an unknown "gated" key is ignored, and the last row shows that checks stop at the first
// failure, so a later key of the wrong type is never read.
const ShapeCase kShapeCases[] = {
  {"unchanged", [](json&, json&) {}, true},
  {"bare activation names", set("activation", repeated("LeakyReLU", 23)), false},
  {"activations without slope", set("activation", repeated({{"type", "LeakyReLU"}}, 23)), false},
  {"slope 0.01000005", set("activation", slopes(0.01000005)), true},
  {"slope 0.0100002", set("activation", slopes(0.0100002)), false},
  {"slope 0.0102", set("activation", slopes(0.0102)), false},
  {"one slope 0.02", [](json&, json& l) { l["activation"][22]["negative_slope"] = 0.02; }, false},
  {"activation ReLU", [](json&, json& l) { l["activation"][3]["type"] = "ReLU"; }, false},
  {"22 activations", [](json&, json& l) { l["activation"].erase(0); }, false},
  {"kernel size 6.0", [](json&, json& l) { l["kernel_sizes"][0] = 6.0; }, false},
  {"kernel size 7", [](json&, json& l) { l["kernel_sizes"][0] = 7; }, false},
  {"22 dilations", [](json&, json& l) { l["dilations"].erase(22); }, false},
  {"24 dilations", [](json&, json& l) { l["dilations"].push_back(1); }, false},
  {"24 kernel sizes", [](json&, json& l) { l["kernel_sizes"].push_back(6); }, false},
  {"dilation 240", [](json&, json& l) { l["dilations"][6] = 240; }, false},
  {"no dilations", erase("dilations"), false},
  {"gating_mode one string", set("gating_mode", "none"), false},
  {"gating_mode with one gated", [](json&, json& l) { l["gating_mode"][5] = "gated"; }, false},
  {"gating_mode 22 none", [](json&, json& l) { l["gating_mode"].erase(0); }, false},
  {"gating_mode absent", erase("gating_mode"), true},
  {"gating_mode null", set("gating_mode", nullptr), true},
  {"secondary_activation absent", erase("secondary_activation"), true},
  {"secondary_activation null", set("secondary_activation", nullptr), true},
  {"22 secondary nulls", set("secondary_activation", repeated(nullptr, 22)), false},
  {"head1x1 active", set("head1x1", {{"active", true}}), false},
  {"head1x1 a number", set("head1x1", 5), true},
  {"head1x1 absent", erase("head1x1"), true},
  {"layer1x1 inactive", set("layer1x1", {{"active", false}, {"groups", 1}}), false},
  {"layer1x1 without active", set("layer1x1", {{"groups", 1}}), false},
  {"layer1x1 grouped", set("layer1x1", {{"active", true}, {"groups", 2}}), false},
  {"layer1x1 absent", erase("layer1x1"), false},
  {"head kernel 8", set("head", {{"out_channels", 1}, {"kernel_size", 8}, {"bias", true}}), false},
  {"head two outputs", set("head", {{"out_channels", 2}, {"kernel_size", 16}, {"bias", true}}), false},
  {"head without bias", set("head", {{"out_channels", 1}, {"kernel_size", 16}}), false},
  {"layer head absent", erase("head"), false},
  {"film false", set("conv_pre_film", false), true},
  {"film null", set("activation_post_film", nullptr), true},
  {"film inactive object", set("head1x1_post_film", {{"active", false}}), true},
  {"film without active", set("layer1x1_post_film", {{"shift", true}}), true},
  {"film true", set("conv_post_film", true), false},
  {"film active", set("input_mixin_pre_film", {{"active", true}}), false},
  {"film a number", set("head1x1_post_film", 1), false},
  {"film absent", erase("activation_pre_film"), true},
  {"groups_input 2", set("groups_input", 2), false},
  {"groups_input_mixin 2", set("groups_input_mixin", 2), false},
  {"slimmable null", set("slimmable", nullptr), true},
  {"slimmable absent", erase("slimmable"), true},
  {"slimmable empty object", set("slimmable", json::object()), false},
  {"bottleneck absent", erase("bottleneck"), false},
  {"bottleneck 4", set("bottleneck", 4), false},
  {"channels 4", [](json&, json& l) { l["channels"] = 4; l["bottleneck"] = 4; }, false},
  {"input_size 2", set("input_size", 2), false},
  {"condition_size absent", erase("condition_size"), false},
  {"legacy gated key", set("gated", true), true},
  {"condition model", [](json& c, json&) { c["condition_dsp"] = {{"architecture", "Linear"}}; }, true},
  {"top head present", [](json& c, json&) { c["head"] = json::object(); }, false},
  {"head_scale absent", [](json& c, json&) { c.erase("head_scale"); }, false},
  {"head_scale a string", [](json& c, json&) { c["head_scale"] = "0.02"; }, false},
  {"head_scale an integer", [](json& c, json&) { c["head_scale"] = 1; }, true},
  {"in_channels 2", [](json& c, json&) { c["in_channels"] = 2; }, false},
  {"in_channels absent", [](json& c, json&) { c.erase("in_channels"); }, true},
  {"two layer arrays", [](json& c, json& l) { c["layers"].push_back(l); }, false},
  {"layers an object", [](json& c, json& l) { c["layers"] = l; }, false},
  {"layers absent", [](json& c, json&) { c.erase("layers"); }, false},
  {"config an array", [](json& c, json&) { c = json::array({1}); }, false},
  // An earlier failing check hides a later key of the wrong type.
  {"in_channels 2 before a string channel count", [](json& c, json& l) { c["in_channels"] = 2; l["channels"] = "8"; },
   false},
};

// Parameterised by the channel count the fixture builds the config for.
class A2ShapeTest : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P(A2ShapeTest, EachCheckInOrder)
{
  const int m = GetParam();
  for (const auto& c : kShapeCases)
  {
    SCOPED_TRACE(c.name);
    // A fresh config for each row, so one row's edit never leaks into the next.
    json config = a2_test::a2_config(m);
    json& layers = layer_array(config);
    c.edit(config, layers);
    // -1 marks an untouched count; acceptance must overwrite it with m.
    int channels = -1;
    EXPECT_EQ(nam::wavenet::a2_fast::is_a2_shape(config, &channels), c.passes);
    EXPECT_EQ(channels, c.passes ? m : -1) << "the count is stored only on success";
    // The same verdict without a pointer, so callers that only want the answer may pass nullptr.
    EXPECT_EQ(nam::wavenet::a2_fast::is_a2_shape(config, nullptr), c.passes);
  }
}

// Runs the whole table at 3 and at 8 channels.
INSTANTIATE_TEST_SUITE_P(Channels, A2ShapeTest, ::testing::Values(3, 8));

// Each edit puts a value of the wrong JSON type where the check reads it, so json::type_error must
// reach the caller, and the channel count stays at -1.
TEST(A2Shape, TypeErrorsPassThrough)
{
  const ShapeCase cases[] = {
    {"channels a string", set("channels", "8"), false},
    {"slope a string", set("activation", repeated({{"type", "LeakyReLU"}, {"negative_slope", "0.01"}}, 23)), false},
    {"type a number", set("activation", repeated({{"type", 4}, {"negative_slope", 0.01}}, 23)), false},
    {"layer1x1 active a number", set("layer1x1", {{"active", 1}, {"groups", 1}}), false},
    {"film active a number", set("conv_pre_film", {{"active", 1}}), false},
    {"in_channels a string", [](json& c, json&) { c["in_channels"] = "1"; }, false},
    {"layer array not an object", [](json& c, json&) { c["layers"] = json::array({5}); }, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    json config = a2_test::a2_config(8);
    c.edit(config, layer_array(config));
    int channels = -1;
    EXPECT_THROW(nam::wavenet::a2_fast::is_a2_shape(config, &channels), json::type_error);
    EXPECT_EQ(channels, -1);
  }
}

TEST(A2Shape, TablesSumToTheReceptiveField)
{
  // taps totals the kernel sizes; reach sums (k - 1) * d over the 23 layers, the span of past
  // samples one output depends on.
  int taps = 0, reach = 0;
  for (int i = 0; i < 23; ++i)
  {
    taps += nam::wavenet::a2_fast::kKernelSizes[i];
    reach += (nam::wavenet::a2_fast::kKernelSizes[i] - 1) * nam::wavenet::a2_fast::kDilations[i];
  }
  EXPECT_EQ(taps, 156);
  EXPECT_EQ(reach, 6331);
}
