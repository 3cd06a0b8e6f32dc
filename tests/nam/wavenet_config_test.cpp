/*
 * Tests nam::wavenet::parse_config_json, which turns a WaveNet config object into LayerArrayParams
 * records and top-level settings. Helpers build the smallest valid layer array, wrap it with a
 * head_scale into a config, and either parse it or return the message of whatever the parse
 * throws. The tests read the embedded A2 config field by field, check defaults and alternative
 * spellings of keys, check top-level keys including a loaded condition model, run a table of
 * broken configs against the message of the first failing check, and build LayerArrayParams
 * directly to check its own list lengths.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "nam/wavenet/config.h"
#include "support/failure_of.h"
#include "tests/nam/a2_fixture.h"
#include "tests/nam/stub_model.h"

namespace
{
using nam::activations::ActivationType;
using nam::wavenet::GatingMode;
using nam::wavenet::parse_config_json;
using nlohmann::json;

// Three layers, legacy head, one activation name for all: the smallest valid layer array.
json small_array()
{
  // No bottleneck, head1x1, layer1x1, gating or FiLM keys, so the defaults test sees each of them
  // defaulted.
  return {{"input_size", 1}, {"condition_size", 1}, {"channels", 4},  {"head_size", 2},
          {"head_bias", false}, {"dilations", {1, 2, 4}}, {"kernel_size", 3}, {"activation", "Tanh"}};
}

json config_with(const json& layer_array)
{
  // head_scale is required at the top level; the no head_scale case fails with a missing-key
  // error.
  return {{"layers", json::array({layer_array})}, {"head_scale", 0.5}};
}

nam::wavenet::LayerArrayParams parse_array(const json& layer_array)
{
  auto config = parse_config_json(config_with(layer_array), 48000.0);
  EXPECT_EQ(config.layer_array_params.size(), 1u);
  // at(0) rather than [0], so a parse yielding no arrays throws instead of reading past the end.
  return config.layer_array_params.at(0);
}

// The message of whatever the parser throws: the runtime's own texts and the JSON library's alike.
std::string parse_failure(const json& config)
{
  // Catching std::exception gets the text of nlohmann::json's exceptions and of the standard ones
  // alike; a parse that succeeds returns a string no case expects.
  try
  {
    parse_config_json(config, 48000.0);
  }
  catch (const std::exception& e)
  {
    return e.what();
  }
  return "no exception";
}

bool contains(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}
} // namespace

TEST(WaveNetConfig, EmbeddedLayerArrayReadsAsItsRecord)
{
  // The embedded A2 shape has 23 layers, one input channel and no top-level head; its single layer
  // array takes a head kernel of 16 with bias.
  const auto config = parse_config_json(a2_test::a2_config(8), 48000.0);
  EXPECT_EQ(config.in_channels, 1);
  EXPECT_FLOAT_EQ(config.head_scale, 0.02f);
  EXPECT_FALSE(config.with_head);
  EXPECT_FALSE(config.head_params.has_value());
  EXPECT_EQ(config.condition_dsp, nullptr);
  const auto& p = config.layer_array_params.at(0);
  EXPECT_EQ(p.input_size, 1);
  EXPECT_EQ(p.condition_size, 1);
  EXPECT_EQ(p.head_size, 1);
  EXPECT_EQ(p.head_kernel_size, 16);
  EXPECT_EQ(p.channels, 8);
  EXPECT_EQ(p.bottleneck, 8);
  EXPECT_TRUE(p.head_bias);
  EXPECT_EQ(p.groups_input, 1);
  EXPECT_EQ(p.groups_input_mixin, 1);
  EXPECT_TRUE(p.layer1x1_params.active);
  EXPECT_EQ(p.layer1x1_params.groups, 1);
  EXPECT_FALSE(p.head1x1_params.active);
  EXPECT_EQ(p.head1x1_params.out_channels, 1);
  EXPECT_EQ(p.head1x1_params.groups, 1);
  ASSERT_EQ(p.dilations.size(), 23u);
  // Two spot checks on per-layer lists catch a list read in the wrong order or shifted by one.
  EXPECT_EQ(p.kernel_sizes[14], 15);
  EXPECT_EQ(p.dilations[15], 13);
  for (std::size_t i = 0; i < 23; ++i)
  {
    EXPECT_EQ(p.activation_configs[i].type, ActivationType::LeakyReLU);
    EXPECT_EQ(p.activation_configs[i].negative_slope, 0.01f);
    EXPECT_EQ(p.gating_modes[i], GatingMode::NONE);
    EXPECT_EQ(p.secondary_activation_configs[i].type, ActivationType::Tanh) << "the placeholder";
    EXPECT_FALSE(p.secondary_activation_configs[i].negative_slope.has_value());
  }
  // Inactive sites written as objects keep the shift flag they state.
  for (const auto* film : {&p.conv_pre_film_params, &p.conv_post_film_params, &p.input_mixin_pre_film_params,
                           &p.input_mixin_post_film_params, &p.activation_pre_film_params,
                           &p.activation_post_film_params, &p.layer1x1_post_film_params, &p.head1x1_post_film_params})
  {
    EXPECT_FALSE(film->active);
    EXPECT_TRUE(film->shift);
    EXPECT_EQ(film->groups, 1);
  }
}

TEST(WaveNetConfig, DefaultsAndAlternativeForms)
{
  auto p = parse_array(small_array());
  // A single kernel_size is copied once per dilation: 3 with three dilations gives {3, 3, 3}.
  EXPECT_EQ(p.kernel_sizes, (std::vector<int>{3, 3, 3}));
  EXPECT_EQ(p.bottleneck, 4) << "defaults to channels";
  EXPECT_EQ(p.head_size, 2);
  EXPECT_EQ(p.head_kernel_size, 1);
  EXPECT_FALSE(p.head_bias);
  EXPECT_TRUE(p.layer1x1_params.active);
  EXPECT_EQ(p.layer1x1_params.groups, 1);
  EXPECT_FALSE(p.head1x1_params.active);
  EXPECT_EQ(p.head1x1_params.out_channels, 4) << "defaults to channels";
  EXPECT_EQ(p.gating_modes, std::vector<GatingMode>(3, GatingMode::NONE));
  EXPECT_FALSE(p.conv_pre_film_params.active);
  // Compare conv_pre_film given as an empty object below: that reads as active with shift on.
  EXPECT_FALSE(p.conv_pre_film_params.shift) << "an absent key is inactive without shift";

  auto legacy_head = small_array();
  // A null head counts as absent, so the legacy head_size is read instead.
  legacy_head["head"] = nullptr;
  legacy_head["head_size"] = 8;
  EXPECT_EQ(parse_array(legacy_head).head_size, 8);

  auto gated = small_array();
  // One mode string applies to every layer, and gated layers without a secondary_activation get
  // Sigmoid.
  gated["gating_mode"] = "gated";
  p = parse_array(gated);
  EXPECT_EQ(p.gating_modes, std::vector<GatingMode>(3, GatingMode::GATED));
  for (const auto& secondary : p.secondary_activation_configs)
    EXPECT_EQ(secondary.type, ActivationType::Sigmoid);

  auto blended = small_array();
  blended["gating_mode"] = "blended";
  // An object secondary_activation applies to every layer; index 2 shows the last layer got it
  // too.
  blended["secondary_activation"] = {{"type", "LeakyReLU"}, {"negative_slope", 0.2}};
  p = parse_array(blended);
  EXPECT_EQ(p.gating_modes[2], GatingMode::BLENDED);
  EXPECT_EQ(p.secondary_activation_configs[2].negative_slope, 0.2f);

  auto mixed = small_array();
  mixed["dilations"] = {1, 2};
  // Per-layer lists: the null secondary for the ungated layer 0 becomes the Tanh placeholder.
  mixed["gating_mode"] = {"none", "gated"};
  mixed["secondary_activation"] = {nullptr, "Softsign"};
  p = parse_array(mixed);
  EXPECT_EQ(p.gating_modes, (std::vector<GatingMode>{GatingMode::NONE, GatingMode::GATED}));
  EXPECT_EQ(p.secondary_activation_configs[0].type, ActivationType::Tanh);
  EXPECT_EQ(p.secondary_activation_configs[1].type, ActivationType::Softsign);

  auto legacy_gated = small_array();
  // The legacy gated boolean is read only when gating_mode is absent, as the next two checks show.
  legacy_gated["gated"] = true;
  EXPECT_EQ(parse_array(legacy_gated).gating_modes[0], GatingMode::GATED);
  legacy_gated["gating_mode"] = "none";
  EXPECT_EQ(parse_array(legacy_gated).gating_modes[0], GatingMode::NONE) << "gating_mode wins over gated";
  legacy_gated.erase("gating_mode");
  legacy_gated["gated"] = false;
  EXPECT_EQ(parse_array(legacy_gated).gating_modes[0], GatingMode::NONE);

  auto films = small_array();
  films["conv_pre_film"] = json::object();
  // A FiLM site may be false, meaning inactive, or an object; an empty object is active with shift
  // on, and keys it states override those defaults.
  films["conv_post_film"] = false;
  films["activation_post_film"] = {{"shift", false}, {"groups", 2}};
  films["head1x1_post_film"] = {{"active", true}}; // the array, not the parser, refuses this
  films["layer1x1"] = {{"active", true}, {"groups", 2}};
  films["head1x1"] = {{"active", false}, {"out_channels", 6}, {"groups", 1}};
  // kernel_sizes replaces kernel_size here; the failure table shows both keys together are
  // refused, even with kernel_size null.
  films["kernel_sizes"] = {2, 3, 5};
  films.erase("kernel_size");
  // The activation list mixes names and an object, one entry per dilation; the PReLU object keeps
  // its four slopes.
  films["activation"] = {"Tanh", "ReLU", {{"type", "PReLU"}, {"negative_slopes", {0.1, 0.2, 0.3, 0.4}}}};
  p = parse_array(films);
  EXPECT_TRUE(p.conv_pre_film_params.active);
  EXPECT_TRUE(p.conv_pre_film_params.shift);
  EXPECT_FALSE(p.conv_post_film_params.active);
  EXPECT_TRUE(p.activation_post_film_params.active);
  EXPECT_FALSE(p.activation_post_film_params.shift);
  EXPECT_EQ(p.activation_post_film_params.groups, 2);
  EXPECT_TRUE(p.head1x1_post_film_params.active);
  EXPECT_EQ(p.layer1x1_params.groups, 2);
  EXPECT_EQ(p.head1x1_params.out_channels, 6);
  EXPECT_EQ(p.kernel_sizes, (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(p.activation_configs[1].type, ActivationType::ReLU);
  EXPECT_EQ(p.activation_configs[2].negative_slopes->size(), 4u);
}

TEST(WaveNetConfig, TopLevelKeys)
{
  auto config = config_with(small_array());
  config["in_channels"] = 2;
  // A top-level head object turns with_head on and fills head_params; its kernel_sizes list and
  // activation are kept as given.
  config["head"] = {{"channels", 4}, {"out_channels", 1}, {"kernel_sizes", {3, 1}}, {"activation", "ReLU"}};
  auto parsed = parse_config_json(config, 48000.0);
  EXPECT_EQ(parsed.in_channels, 2);
  ASSERT_TRUE(parsed.with_head);
  ASSERT_TRUE(parsed.head_params.has_value());
  EXPECT_EQ(parsed.head_params->in_channels, 2) << "the last array's head_size";
  EXPECT_EQ(parsed.head_params->channels, 4);
  EXPECT_EQ(parsed.head_params->kernel_sizes, (std::vector<int>{3, 1}));
  EXPECT_EQ(parsed.head_params->activation_config.type, ActivationType::ReLU);

  // An in_channels that matches the last head_size, 2 here, is accepted; 3 is refused in the
  // failure table, and a null head turns the head off.
  config["head"]["in_channels"] = 2;
  EXPECT_TRUE(parse_config_json(config, 48000.0).with_head);
  config["head"] = nullptr;
  EXPECT_FALSE(parse_config_json(config, 48000.0).with_head);

  // A condition model is loaded and must share the outer file's rate; two files without one pass.
  config["condition_dsp"] = stub::model_file({{"gain", 2.0}});
  // The outer rate is -1.0 and the stub file has no sample_rate, so the condition model also
  // expects -1.0 and the rates agree.
  parsed = parse_config_json(config, -1.0);
  ASSERT_NE(parsed.condition_dsp, nullptr);
  EXPECT_EQ(parsed.condition_dsp->_expected_sample_rate, -1.0);
  config["condition_dsp"] = nullptr;
  EXPECT_EQ(parse_config_json(config, 48000.0).condition_dsp, nullptr);
}

TEST(WaveNetConfig, FailuresNameWhatIsWrongAndTheFirstWins)
{
  struct Case
  {
    const char* name;
    std::function<void(json& config, json& layer_array)> change;
    std::string message; // exact for the runtime's own texts, a fragment for the JSON library's
  };
  // Each row changes a fresh small_array config in one way and names the message of the first
  // check that fails. Rows with two faults pin the order: erasing channels and kernel_size reports
  // channels, and a boolean head_scale is reported before the empty layers list. A FiLM site given
  // as true or null reaches the JSON library's value() and fails there.
  const std::vector<Case> cases = {
    {"kernel_sizes shorter than dilations",
     [](json&, json& a) {
       a.erase("kernel_size");
       a["kernel_sizes"] = {3, 3};
     },
     "Layer array 0: kernel_sizes array size (2) must match dilations size (3)"},
    {"kernel_size null beside kernel_sizes", [](json&, json& a) { a["kernel_size"] = nullptr, a["kernel_sizes"] = {3, 3, 3}; },
     "Layer array 0: only one of kernel_size (int) or kernel_sizes (array) may be provided"},
    {"no kernel size", [](json&, json& a) { a.erase("kernel_size"); },
     "Layer array 0: either kernel_size (int) or kernel_sizes (array) must be provided"},
    {"kernel_sizes not an array", [](json&, json& a) { a.erase("kernel_size"), a["kernel_sizes"] = 3; },
     "Layer array 0: kernel_sizes must be an array"},
    {"kernel size a boolean", [](json&, json& a) { a.erase("kernel_size"), a["kernel_sizes"] = {3, true, 3}; },
     "type must be number, but is boolean"},
    {"head not an object", [](json&, json& a) { a["head"] = 5; }, "Layer array 0: 'head' must be a JSON object"},
    {"head kernel_size 0", [](json&, json& a) { a["head"] = {{"out_channels", 2}, {"kernel_size", 0}, {"bias", true}}; },
     "Layer array 0: head.kernel_size must be >= 1"},
    {"head without bias", [](json&, json& a) { a["head"] = {{"out_channels", 2}, {"kernel_size", 0}}; },
     "key 'bias' not found"},
    {"head bias a number", [](json&, json& a) { a["head"] = {{"out_channels", 2}, {"kernel_size", 1}, {"bias", 1}}; },
     "type must be boolean, but is number"},
    {"neither head form", [](json&, json& a) { a.erase("head_size"); },
     "Layer array 0: expected 'head' object with out_channels, kernel_size, and bias, or legacy 'head_size' and "
     "'head_bias'"},
    {"legacy head without head_bias", [](json&, json& a) { a.erase("head_bias"); }, "key 'head_bias' not found"},
    {"blended takes a secondary array whole",
     [](json&, json& a) { a["gating_mode"] = "blended", a["secondary_activation"] = {"Tanh"}; },
     "Invalid activation config: expected string or object"},
    {"secondary array too short for a gated layer",
     [](json&, json& a) {
       // Two gated layers need two secondary activations, and only one is listed.
       a["dilations"] = {1, 2};
       a["gating_mode"] = {"gated", "gated"};
       a["secondary_activation"] = {"Tanh"};
     },
     "Layer array 0: secondary_activation array size must be at least 2"},
    {"gating_mode array too short", [](json&, json& a) { a["gating_mode"] = {"none", "none"}; },
     "Layer array 0: gating_mode array size (2) must match dilations size (3)"},
    {"secondary array too long",
     [](json&, json& a) {
       // Four secondaries for three layers: the list length is checked even though only layer 1 is
       // gated.
       a["gating_mode"] = {"none", "gated", "none"};
       a["secondary_activation"] = {nullptr, "Tanh", nullptr, nullptr};
     },
     "Layer array 0: secondary_activation array size (4) must match dilations size (3)"},
    {"mode with a capital", [](json&, json& a) { a["gating_mode"] = "Gated"; }, "Invalid gating_mode: Gated"},
    {"mode not a string", [](json&, json& a) { a["gating_mode"] = 5; }, "type must be string, but is number"},
    {"mode element not a string", [](json&, json& a) { a["gating_mode"] = {"none", 1, "none"}; },
     "type must be string, but is number"},
    {"legacy gated not a boolean", [](json&, json& a) { a["gated"] = 1; }, "type must be boolean, but is number"},
    {"FiLM true", [](json&, json& a) { a["conv_post_film"] = true; }, "cannot use value() with boolean"},
    {"FiLM null", [](json&, json& a) { a["activation_pre_film"] = nullptr; }, "cannot use value() with null"},
    {"FiLM shift a number", [](json&, json& a) { a["conv_pre_film"] = {{"shift", 1}}; },
     "type must be boolean, but is number"},
    {"layer1x1 post FiLM without layer1x1",
     [](json&, json& a) {
       // layer1x1 off but its post FiLM on; the parser refuses this pairing, unlike the active
       // head1x1_post_film accepted in the defaults test.
       a["layer1x1"] = {{"active", false}, {"groups", 1}};
       a["layer1x1_post_film"] = {{"active", true}};
     },
     "Layer array 0: layer1x1_post_film cannot be active when layer1x1.active is false"},
    {"layer1x1 not an object", [](json&, json& a) { a["layer1x1"] = 5; },
     "cannot use operator[] with a string argument with number"},
    {"layer1x1 without groups", [](json&, json& a) { a["layer1x1"] = {{"active", true}}; }, "key 'groups' not found"},
    {"head1x1 without out_channels", [](json&, json& a) { a["head1x1"] = {{"active", true}, {"groups", 1}}; },
     "key 'out_channels' not found"},
    {"no dilations", [](json&, json& a) { a.erase("dilations"); }, "type must be array, but is null"},
    {"no layers in dilations", [](json&, json& a) { a["dilations"] = json::array(); },
     "LayerArrayParams: kernel_sizes must not be empty"},
    {"dilation a boolean", [](json&, json& a) { a["dilations"] = {1, false, 4}; }, "type must be number, but is boolean"},
    {"no channels", [](json&, json& a) { a.erase("channels"); }, "type must be number, but is null"},
    {"channels a boolean", [](json&, json& a) { a["channels"] = true; }, "type must be number, but is boolean"},
    {"groups a string", [](json&, json& a) { a["groups_input"] = "2"; }, "type must be number, but is string"},
    {"no activation", [](json&, json& a) { a.erase("activation"); },
     "Invalid activation config: expected string or object"},
    {"activation list too short", [](json&, json& a) { a["activation"] = {"Tanh", "Tanh"}; },
     "Layer array 0: activation array size (2) must match dilations size (3)"},
    {"no input_size", [](json&, json& a) { a.erase("input_size"); }, "type must be number, but is null"},
    {"first failing check wins", [](json&, json& a) { a.erase("channels"), a.erase("kernel_size"); },
     "type must be number, but is null"},
    {"second array names itself",
     [](json& c, json& a) {
       // The copy keeps array 0 valid, so the error comes from array 1 and names that index.
       json second = a;
       second.erase("kernel_size");
       c["layers"].push_back(second);
     },
     "Layer array 1: either kernel_size (int) or kernel_sizes (array) must be provided"},
    {"no layer arrays", [](json& c, json&) { c["layers"] = json::array(); },
     "WaveNet config requires at least one layer array"},
    {"null layers", [](json& c, json&) { c["layers"] = nullptr; }, "WaveNet config requires at least one layer array"},
    {"bad head_scale before missing arrays", [](json& c, json&) { c["layers"] = json::array(), c["head_scale"] = true; },
     "type must be number, but is boolean"},
    {"no head_scale", [](json& c, json&) { c.erase("head_scale"); }, "key 'head_scale' not found"},
    {"no layers", [](json& c, json&) { c.erase("layers"); }, "key 'layers' not found"},
    {"layers a number", [](json& c, json&) { c["layers"] = 5; },
     "cannot use operator[] with a numeric argument with number"},
    {"layer array a number", [](json& c, json&) { c["layers"] = {5}; }, "cannot use value() with number"},
    {"in_channels a string", [](json& c, json&) { c["in_channels"] = "1"; }, "type must be number, but is string"},
    {"head in_channels differs",
     [](json& c, json&) {
       // in_channels 3 against the small array's head_size of 2.
       c["head"] = {{"in_channels", 3}, {"channels", 4}, {"out_channels", 1}, {"kernel_sizes", {1}}, {"activation", "ReLU"}};
     },
     "WaveNet config: head.in_channels (3) must equal last layer's head_size (2)"},
    {"head without kernel sizes",
     [](json& c, json&) {
       // An empty head kernel_sizes list is refused at the top level, naming the WaveNet config.
       c["head"] = {{"channels", 4}, {"out_channels", 1}, {"kernel_sizes", json::array()}, {"activation", "ReLU"}};
     },
     "WaveNet config: head.kernel_sizes must be non-empty"},
    {"head not an object", [](json& c, json&) { c["head"] = 5; }, "cannot use at() with number"},
    {"condition model at another rate",
     [](json& c, json&) { c["condition_dsp"] = stub::model_file({{"gain", 1.0}}, {}, 44100.0); },
     "Condition DSP expected sample rate (44100) doesn't match WaveNet expected sample rate (48000!\n"},
    {"condition model without a rate",
     [](json& c, json&) { c["condition_dsp"] = stub::model_file({{"gain", 1.0}}); },
     "Condition DSP expected sample rate (-1) doesn't match WaveNet expected sample rate (48000!\n"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // layer_array is a separate copy of what config holds, so after change edits it, the edited
    // copy is written back into layers[0]; rows that replace layers with null, a number, [5] or an
    // empty list keep their change because the write-back needs a non-empty array whose first
    // element is an object.
    json layer_array = small_array();
    json config = config_with(layer_array);
    c.change(config, layer_array);
    // find rather than [] so the no layers row is not given a null layers key.
    const auto layers = config.find("layers");
    if (layers != config.end() && layers->is_array() && !layers->empty() && (*layers)[0].is_object())
      config["layers"][0] = layer_array;
    const std::string failure = parse_failure(config);
    // Runtime texts must match exactly; a JSON library text need only contain the fragment, and
    // must also contain the library's "[json.exception" tag, so a runtime message cannot match a
    // fragment by accident.
    EXPECT_TRUE(failure == c.message || (contains(failure, c.message) && contains(failure, "[json.exception")))
      << failure;
  }
}

TEST(WaveNetConfig, LayerArrayRecordChecksItsLists)
{
  using nam::wavenet::LayerArrayParams;
  // Tanh with every optional field empty, used to fill each activation list to the length a row
  // asks for.
  const nam::activations::ActivationConfig tanh{ActivationType::Tanh, {}, {}, {}, {}, {}, {}};
  // A default FiLM record, used for all eight FiLM sites.
  const nam::wavenet::_FiLMParams off{};
  struct Case
  {
    const char* name;
    int head_kernel_size;
    std::vector<int> kernel_sizes;
    std::size_t activations, modes, secondaries;
    const char* message;
  };
  // Each row breaks one rule and keeps the rest valid: head_kernel_size 1, two kernel sizes and
  // two entries per list match the two dilations passed below.
  const Case cases[] = {
    {"head kernel 0", 0, {3, 3}, 2, 2, 2, "LayerArrayParams: head_kernel_size must be >= 1"},
    {"no kernel sizes", 1, {}, 2, 2, 2, "LayerArrayParams: kernel_sizes must not be empty"},
    {"kernel sizes", 1, {3}, 2, 2, 2, "LayerArrayParams: dilations size (2) must match kernel_sizes size (1)"},
    {"activations", 1, {3, 3}, 3, 2, 2, "LayerArrayParams: dilations size (2) must match activation_configs size (3)"},
    {"modes", 1, {3, 3}, 2, 1, 2, "LayerArrayParams: dilations size (2) must match gating_modes size (1)"},
    {"secondaries", 1, {3, 3}, 2, 2, 0,
     "LayerArrayParams: dilations size (2) must match secondary_activation_configs size (0)"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of<std::invalid_argument>([&] {
                // Dilations are always {1, 2}, so every size message compares a list's length with
                // 2.
                LayerArrayParams(1, 1, 1, c.head_kernel_size, 2, 2, c.kernel_sizes, {1, 2},
                                 std::vector<nam::activations::ActivationConfig>(c.activations, tanh),
                                 std::vector<GatingMode>(c.modes, GatingMode::NONE), true, 1, 1, {true, 1},
                                 {false, 2, 1}, std::vector<nam::activations::ActivationConfig>(c.secondaries, tanh),
                                 off, off, off, off, off, off, off, off);
              }),
              c.message);
  }
}
