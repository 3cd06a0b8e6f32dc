/*
 * Covers the embedded resource table and ModelBank, which turns an embedded model file into a
 * runtime model. Resources are looked up by exact mangled name, and a miss or a null name gives
 * null with the size set to 0. registerArchitectures adds only the config parsers the nam registry
 * lacks and leaves existing entries alone. buildModel returns null for unusable text, lets runtime
 * errors propagate, and passes through the file's sample rate (or −1 when it is absent) and its
 * loudness. Every embedded slot file must build a container of two fast models, and a new
 * processor must hold all 19 models with its engine starting at index 9.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BinaryData.h"
#include "nam/container.h"
#include "nam/convnet.h"
#include "nam/linear.h"
#include "nam/lstm.h"
#include "nam/registry.h"
#include "nam/wavenet/a2_fast_model.h"
#include "processor/ModelBank.h"
#include "processor/PluginProcessor.h"

namespace
{
juce::File modelFile(const char* name)
{
  // The source tree is found through the TESSIVANE_SOURCE_DIR macro, so these tests read the same
  // files that were embedded.
  return juce::File(TESSIVANE_SOURCE_DIR).getChildFile("resources/models").getChildFile(name);
}
} // namespace

TEST(ResourceTable, LookupByHashedName)
{
  int size = -1;
  // Resource names drop the dash and turn dots into underscores, so "BOOST-GAIN1.0.wav.nam"
  // becomes this name.
  const char* first = BinaryData::getNamedResource("BOOSTGAIN1_0_wav_nam", size);
  ASSERT_NE(first, nullptr);
  // The embedded bytes match the source file's size, and the data starts with '{'.
  EXPECT_EQ(size, static_cast<int>(modelFile("BOOST-GAIN1.0.wav.nam").getSize()));
  EXPECT_EQ(first[0], '{');

  const char* background = BinaryData::getNamedResource("background_png", size);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(size, BinaryData::background_pngSize);
  // The first eight embedded bytes must equal the fixed header given here.
  EXPECT_EQ(std::memcmp(background, "\x89PNG\r\n\x1a\n", 8), 0);

  // Lookup is exact and case-sensitive, and an original file name does not find its resource. Size
  // is set to −1 first, so each miss must write 0.
  for (const char* missing : {"BOOSTGAIN1.0.wav.nam", "", "boostgain1_0_wav_nam", "background.png"})
  {
    size = -1;
    EXPECT_EQ(BinaryData::getNamedResource(missing, size), nullptr) << missing;
    EXPECT_EQ(size, 0) << missing;
  }
  size = -1;
  EXPECT_EQ(BinaryData::getNamedResource(nullptr, size), nullptr);
  EXPECT_EQ(size, 0);
}

TEST(ResourceTable, NamesAndOriginalFilesInTableOrder)
{
  // The 19 model entries come first and the 17 images follow, in the table's fixed order.
  ASSERT_EQ(BinaryData::namedResourceListSize, 36);
  const char* expectedNames[] = {
    "BOOSTGAIN1_0_wav_nam", "BOOSTGAIN1_5_wav_nam", "BOOSTGAIN10_0_wav_nam", "BOOSTGAIN2_0_wav_nam",
    "BOOSTGAIN2_5_wav_nam", "BOOSTGAIN3_0_wav_nam", "BOOSTGAIN3_5_wav_nam", "BOOSTGAIN4_0_wav_nam",
    "BOOSTGAIN4_5_wav_nam", "BOOSTGAIN5_0_wav_nam", "BOOSTGAIN5_5_wav_nam", "BOOSTGAIN6_0_wav_nam",
    "BOOSTGAIN6_5_wav_nam", "BOOSTGAIN7_0_wav_nam", "BOOSTGAIN7_5_wav_nam", "BOOSTGAIN8_0_wav_nam",
    "BOOSTGAIN8_5_wav_nam", "BOOSTGAIN9_0_wav_nam", "BOOSTGAIN9_5_wav_nam", "background_png",
    "bglight_png", "buttonbypassoff_png", "buttonbypasson_png", "buttongainoff_png",
    "buttongainon_png", "buttonbigir_png", "buttonbig_png", "rotary_png",
    "buttonbigdial_png", "resizehover_png", "resize_png", "rotarydial_png",
    "settingsgearhover_png", "settingsgear_png", "tunerhover_png", "tuner_png"};
  for (int i = 0; i < 36; ++i)
  {
    EXPECT_STREQ(BinaryData::namedResourceList[i], expectedNames[i]) << i;
    int size = 0;
    EXPECT_NE(BinaryData::getNamedResource(expectedNames[i], size), nullptr) << expectedNames[i];
    EXPECT_GT(size, 0) << expectedNames[i];
  }
  EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename("resize_png"), "resize.png");
  EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename("BOOSTGAIN10_0_wav_nam"), "BOOST-GAIN10.0.wav.nam");
  // Original file names are found only by resource name, and passing an original file name gives
  // null.
  EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename("resize.png"), nullptr);
}

TEST(ModelBank, RegisteringFindsTheRuntimesOwnParsersAndAddsNothing)
{
  // The registry is a process-wide singleton whose _parsers map the tests read and replace
  // directly.
  auto& registry = nam::ConfigParserRegistry::instance();
  const char* names[] = {"WaveNet", "SlimmableContainer", "ConvNet", "LSTM", "Linear"};
  std::vector<const nam::ConfigParser*> parsers;
  for (const char* name : names)
  {
    parsers.push_back(registry.findParser(name));
    ASSERT_NE(parsers.back(), nullptr) << name;
  }
  // Two calls in a row must leave the parser count unchanged and keep the same parser objects, so
  // registering is repeatable.
  const auto count = registry._parsers.size();
  EXPECT_NO_THROW(ModelBank::registerArchitectures());
  EXPECT_NO_THROW(ModelBank::registerArchitectures());
  EXPECT_EQ(registry._parsers.size(), count);
  for (std::size_t i = 0; i < parsers.size(); ++i)
    EXPECT_EQ(registry.findParser(names[i]), parsers[i]) << names[i];
}

TEST(ModelBank, RegisteringAddsEveryArchitectureThatIsAbsent)
{
  auto& registry = nam::ConfigParserRegistry::instance();
  // The registry is emptied so every entry present afterwards comes from registerArchitectures.
  // The saved parsers are restored before any assertion, so later tests see the original registry.
  const auto saved = registry._parsers;
  registry._parsers.clear();
  ModelBank::registerArchitectures();
  std::vector<std::string> names;
  for (const auto& entry : registry._parsers)
    names.push_back(entry.first);
  registry._parsers = saved;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ConvNet", "LSTM", "Linear", "SlimmableContainer", "WaveNet"}));
}

TEST(ModelBank, LinearLstmAndConvNetFilesLoad)
{
  // Weights written with a decimal point, as the bank takes only the reader's floating-point values.
  struct Case
  {
    const char* architecture;
    nlohmann::json config;
    std::size_t weights;
    std::function<bool(nam::DSP*)> built;
  };
  // Each weight count must be exactly what the architecture's builder reads for the given config.
  const Case cases[] = {
    {"Linear", {{"receptive_field", 300}, {"bias", true}}, 301,
     [](nam::DSP* m) { return dynamic_cast<nam::Linear*>(m) != nullptr; }},
    {"LSTM", {{"num_layers", 1}, {"input_size", 1}, {"hidden_size", 2}}, 4 * 2 * 3 + 6 * 2 + 3,
     [](nam::DSP* m) { return dynamic_cast<nam::lstm::LSTM*>(m) != nullptr; }},
    {"ConvNet", {{"channels", 2}, {"dilations", {1, 2}}, {"batchnorm", false}, {"activation", "ReLU"}},
     (4 + 2) + (8 + 2) + (2 + 1),
     [](nam::DSP* m) { return dynamic_cast<nam::convnet::ConvNet*>(m) != nullptr; }},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.architecture);
    std::vector<double> weights(c.weights);
    for (std::size_t i = 0; i < weights.size(); ++i)
      weights[i] = 0.25 * static_cast<double>(i % 5) - 0.375;
    const nlohmann::json file = {{"version", "0.7.0"},  {"architecture", c.architecture},
                                 {"config", c.config},  {"weights", weights},
                                 {"sample_rate", 44100.0}, {"metadata", {{"loudness", -20.5}}}};
    const auto text = file.dump();
    const auto model = ModelBank::buildModel(text.data(), static_cast<int>(text.size()));
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(c.built(model.get()));
    // The file's sample_rate and its metadata loudness must reach the built model.
    EXPECT_EQ(model->_expected_sample_rate, 44100.0);
    EXPECT_EQ(model->_loudness, -20.5);
  }
}

TEST(ModelBank, ResourceNames)
{
  struct Case
  {
    double gain;
    const char* name;
  };
  for (const auto& c : {Case{1.0, "BOOSTGAIN1_0_wav_nam"}, Case{1.5, "BOOSTGAIN1_5_wav_nam"},
                        Case{5.5, "BOOSTGAIN5_5_wav_nam"}, Case{10.0, "BOOSTGAIN10_0_wav_nam"}})
    EXPECT_EQ(ModelBank::resourceNameForGain(c.gain), c.name);
}

TEST(ModelBank, UnusableResourcesGiveAnEmptySlot)
{
  // Empty, truncated, non-JSON and non-object texts all give null, as does a null pointer with a
  // nonzero length.
  const char* texts[] = {"", "[]", "  [1.0, 2.0]", "plain text", "{\"version\": ", "42", "\"a string\""};
  for (const char* text : texts)
    EXPECT_EQ(ModelBank::buildModel(text, static_cast<int>(std::strlen(text))), nullptr) << text;
  EXPECT_EQ(ModelBank::buildModel(nullptr, 10), nullptr);
}

TEST(ModelBank, RuntimeErrorsLeaveTheLoader)
{
  // "wavenet" is lower case and matches no registered name, since the registry holds "WaveNet".
  const std::string unknown =
    R"({"version": "0.7.0", "architecture": "wavenet", "config": {}, "weights": [], "sample_rate": 48000})";
  try
  {
    ModelBank::buildModel(unknown.data(), static_cast<int>(unknown.size()));
    // Reached only if buildModel returns instead of throwing, because an unknown architecture must
    // escape as runtime_error rather than become a null model.
    FAIL() << "an unknown architecture was accepted";
  }
  catch (const std::runtime_error& e)
  {
    EXPECT_STREQ(e.what(), "No config parser registered for architecture: wavenet");
  }
}

TEST(ModelBank, MissingSampleRateReachesTheRuntimeAsMinusOne)
{
  // A container of one nested model: the container's own rate comes from the top level.
  const auto file = nlohmann::json::parse(modelFile("BOOST-GAIN1.0.wav.nam").loadFileAsString().toStdString());
  // The top-level rate is removed, the first submodel is dropped, and the rate of the remaining
  // submodel (now at index 0) is removed, leaving no rate anywhere.
  auto withoutRate = file;
  withoutRate.erase("sample_rate");
  withoutRate["config"]["submodels"].erase(0);
  withoutRate["config"]["submodels"][0]["model"].erase("sample_rate");
  const auto text = withoutRate.dump();
  const auto model = ModelBank::buildModel(text.data(), static_cast<int>(text.size()));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->_expected_sample_rate, -1.0);
}

TEST(ModelBank, EveryEmbeddedFileBuildsAContainerOfTwoFastModels)
{
  for (int slot = 0; slot < ModelBank::numSlots; ++slot)
  {
    const double gain = 1.0 + 0.5 * slot;
    int size = 0;
    const char* data = BinaryData::getNamedResource(ModelBank::resourceNameForGain(gain).toRawUTF8(), size);
    ASSERT_NE(data, nullptr) << gain;

    const auto json = nlohmann::json::parse(data, data + size);
    const auto& submodels = json.at("config").at("submodels");
    // Each slot file has exactly two submodels, with switch points 0.5 and 1.0 and fixed weight
    // counts.
    ASSERT_EQ(submodels.size(), 2u);
    EXPECT_EQ(submodels[0].at("max_value").get<double>(), 0.5);
    EXPECT_EQ(submodels[1].at("max_value").get<double>(), 1.0);
    EXPECT_EQ(submodels[0].at("model").at("weights").size(), 1871u);
    EXPECT_EQ(submodels[1].at("model").at("weights").size(), 12146u);

    const auto model = ModelBank::buildModel(data, size);
    auto* container = dynamic_cast<nam::container::ContainerModel*>(model.get());
    ASSERT_NE(container, nullptr) << gain;
    // The container starts with its second submodel active.
    EXPECT_EQ(container->_active_index.load(), 1u);
    EXPECT_EQ(container->_expected_sample_rate, 48000.0);
    EXPECT_TRUE(container->_has_loudness);
    EXPECT_EQ(container->GetPrewarmSamples(), 6346);
    ASSERT_EQ(container->_submodels.size(), 2u);
    // The two submodels differ only in the A2FastModel template argument, 3 for the first and 8
    // for the second.
    EXPECT_NE(dynamic_cast<nam::wavenet::a2_fast::A2FastModel<3>*>(container->_submodels[0].model.get()), nullptr);
    EXPECT_NE(dynamic_cast<nam::wavenet::a2_fast::A2FastModel<8>*>(container->_submodels[1].model.get()), nullptr);
  }
}

TEST(ModelBank, ANewProcessorHoldsNineteenModels)
{
  EqAudioProcessor p;
  // One model per slot, matching the 19 gains from 1.0 to 10.0 in steps of 0.5, and none may be
  // null.
  ASSERT_EQ(p.models.size(), 19u);
  for (const auto& model : p.models)
    EXPECT_NE(model, nullptr);
  EXPECT_EQ(p.engine.numModels, 19);
  // The engine starts at index 9, and its active model is the processor's ninth-index model
  // itself, not a copy.
  EXPECT_EQ(p.engine.currentModelIndex, 9);
  EXPECT_EQ(p.engine.activeModel, p.models[9]);
}
