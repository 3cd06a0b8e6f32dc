/*
 * Checks the committed boost model files from several sides. Running the generator executable into
 * a fresh temporary folder must write exactly the committed set of files, byte for byte. Each
 * file's JSON must keep the key order and fields that the loader and the shape test read, and each
 * file must load as a two-submodel container. Every WaveNet layer must use convolution and 1x1
 * weights, and the loudness and sweep errors in the metadata must match what the runtime plays.
 * Settings run from 0 to kSettings - 1 with gain from gainOf, so setting 0 is gain 1.0 and setting
 * 18 is gain 10.0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "nam/container.h"
#include "nam/wavenet/a2_shape.h"
#include "tools/model_files.h"
#include "tools/model_generator/boost_chain.h"
#include "tools/model_generator/model_file.h"
#include "tools/model_generator/signal_measures.h"
#include "tools/model_generator/test_signals.h"

namespace fs = std::filesystem;
using model_files::gainOf;
using model_files::kSettings;

namespace
{
// Collects an ordered_json object's keys in stored order, so tests can check key order, which a
// plain json object would sort away.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object)
{
  std::vector<std::string> keys;
  for (const auto& item : object.items())
    keys.push_back(item.key());
  return keys;
}
} // namespace

TEST(ModelFiles, GeneratorReproducesTheCommittedFilesByteForByte)
{
  // The process id keeps concurrent runs apart, and remove_all first clears anything an earlier
  // run with the same id left behind.
  const fs::path folder = fs::temp_directory_path() / ("tessivane-models-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  // Both paths are quoted so spaces survive the shell, and the generator's standard output is
  // discarded.
  const std::string command = std::string("\"") + TESSIVANE_MODEL_GENERATOR + "\" \"" + folder.string() + "\" > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  // Comparing name sets first catches a missing or extra file in either folder before any content
  // is compared.
  std::set<std::string> expected, written, committed;
  for (int s = 0; s < kSettings; ++s)
    expected.insert(modelgen::modelFileName(gainOf(s)));
  for (const auto& entry : fs::directory_iterator(folder))
    written.insert(entry.path().filename().string());
  for (const auto& entry : fs::directory_iterator(TESSIVANE_MODELS_DIR))
    committed.insert(entry.path().filename().string());
  EXPECT_EQ(written, expected);
  EXPECT_EQ(committed, expected);

  for (const std::string& name : expected)
  {
    SCOPED_TRACE(name);
    const std::string fresh = model_files::readBytes((folder / name).string());
    // Checked separately because two empty reads would otherwise compare equal and pass.
    EXPECT_FALSE(fresh.empty());
    EXPECT_TRUE(fresh == model_files::readBytes(model_files::committedPath(name)))
      << "the generator no longer writes the committed file; regenerate resources/models";
  }
  // Reached only when no ASSERT returned early; a failed ASSERT leaves the folder behind.
  fs::remove_all(folder);
}

TEST(ModelFiles, FileNamesCarryTheGainWithOneDecimal)
{
  // Whole gains still get one decimal: 1.0 gives GAIN1.0, not GAIN1, and 10.0 keeps both integer
  // digits.
  EXPECT_EQ(modelgen::modelFileName(1.0), "BOOST-GAIN1.0.wav.nam");
  EXPECT_EQ(modelgen::modelFileName(5.5), "BOOST-GAIN5.5.wav.nam");
  EXPECT_EQ(modelgen::modelFileName(10.0), "BOOST-GAIN10.0.wav.nam");
}

TEST(ModelFiles, LayoutIsTheOneTheLoaderAndShapeTestRead)
{
  for (int s = 0; s < kSettings; ++s)
  {
    SCOPED_TRACE(gainOf(s));
    // Parsed as ordered_json so keysOf sees file order, and the expected vectors fix both the set
    // and the order of keys.
    const auto file = nlohmann::ordered_json::parse(
      model_files::readBytes(model_files::committedPath(modelgen::modelFileName(gainOf(s)))));
    EXPECT_EQ(keysOf(file),
              (std::vector<std::string>{"version", "metadata", "architecture", "config", "weights", "sample_rate"}));
    EXPECT_EQ(file["version"], "0.7.0");
    EXPECT_EQ(file["architecture"], "SlimmableContainer");
    // The container itself carries an empty weights array; each submodel's weights sit under its
    // own model entry.
    EXPECT_EQ(file["weights"], nlohmann::ordered_json::array());
    EXPECT_EQ(file["sample_rate"], 48000);

    const auto& metadata = file["metadata"];
    EXPECT_EQ(keysOf(metadata), (std::vector<std::string>{"date", "loudness", "gain", "training"}));
    EXPECT_EQ(keysOf(metadata["date"]),
              (std::vector<std::string>{"year", "month", "day", "hour", "minute", "second"}));
    EXPECT_TRUE(metadata["loudness"].is_number_float());
    EXPECT_DOUBLE_EQ(metadata["gain"].get<double>(), gainOf(s));
    EXPECT_TRUE(metadata["training"].is_object());

    const auto& submodels = file["config"]["submodels"];
    ASSERT_EQ(submodels.size(), 2u);
    // Per submodel: its max_value, the channel count is_a2_shape must report, and the exact length
    // of its weights array.
    const struct
    {
      double maxValue;
      int channels;
      size_t weights;
    } expected[] = {{0.5, 3, 1871}, {1.0, 8, 12146}};
    for (int i = 0; i < 2; ++i)
    {
      const auto& model = submodels[i]["model"];
      EXPECT_DOUBLE_EQ(submodels[i]["max_value"].get<double>(), expected[i].maxValue);
      EXPECT_EQ(model["version"], "0.7.0");
      EXPECT_EQ(model["architecture"], "WaveNet");
      EXPECT_EQ(model["sample_rate"], 48000);
      int channels = 0;
      // The config is dumped and reparsed into plain json for is_a2_shape, which writes the
      // detected channel count through the pointer.
      EXPECT_TRUE(nam::wavenet::a2_fast::is_a2_shape(nlohmann::json::parse(model["config"].dump()), &channels));
      EXPECT_EQ(channels, expected[i].channels);
      ASSERT_EQ(model["weights"].size(), expected[i].weights);
      // A reader that keeps only floating-point numbers (JUCE's) must see every weight.
      for (const auto& w : model["weights"])
        ASSERT_TRUE(w.is_number_float());
      // The last weight must equal the config's head_scale, compared in single precision.
      EXPECT_FLOAT_EQ(model["config"]["head_scale"].get<float>(), model["weights"].back().get<float>());
    }
  }
}

TEST(ModelFiles, EveryFileLoadsAsAContainerOfBothFastModels)
{
  for (int s = 0; s < kSettings; ++s)
  {
    SCOPED_TRACE(gainOf(s));
    const auto dsp = model_files::loadContainer(s);
    auto* container = dynamic_cast<nam::container::ContainerModel*>(dsp.get());
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->_submodels.size(), 2u);
    EXPECT_EQ(container->_submodels[0].max_value, 0.5);
    EXPECT_EQ(container->_submodels[1].max_value, 1.0);
    // A freshly loaded container starts on index 1, the 8-channel submodel.
    EXPECT_EQ(container->_active_index.load(), 1u);
    EXPECT_EQ(container->GetPrewarmSamples(), 6346);
    EXPECT_EQ(container->_expected_sample_rate, 48000.0);
    EXPECT_TRUE(container->_has_loudness);
    // The loaded loudness must equal the metadata value read back from the same file.
    EXPECT_DOUBLE_EQ(container->_loudness, model_files::parse(s)["metadata"]["loudness"].get<double>());
  }
}

TEST(ModelFiles, BothWaveNetsComputeWithTheirConvolutionsAndOneByOnes)
{
  for (int s = 0; s < kSettings; ++s)
    for (int submodel : {0, 1})
    {
      SCOPED_TRACE("gain " + std::to_string(gainOf(s)) + ", submodel " + std::to_string(submodel));
      const modelgen::FixedShapeModel model = model_files::committedWeights(s, submodel);
      // Counts layers whose weights read an earlier frame, while every layer must also use some
      // convolution and some 1x1 weight.
      int past = 0;
      for (const modelgen::FixedShapeLayer& layer : model.layers)
      {
        const model_files::LayerUse use = model_files::layerUse(layer);
        EXPECT_TRUE(use.convolution);
        EXPECT_TRUE(use.mixing);
        past += use.past ? 1 : 0;
      }
      // The two coupling filters' fourteen layers and the pre-emphasis's two reach back.
      EXPECT_EQ(past, 16);
    }
}

TEST(ModelFiles, ReportedLoudnessAndErrorsAreWhatTheRuntimePlays)
{
  const std::vector<double> sweep = modelgen::levelSweep();
  // Steps of 3 test settings 0, 3, 6, 9, 12, 15 and 18.
  for (int s = 0; s < kSettings; s += 3)
  {
    SCOPED_TRACE(gainOf(s));
    const nlohmann::json metadata = model_files::parse(s)["metadata"];
    // The reference is BoostChain's output for the same sweep at this gain, and each submodel's
    // error below is measured against it.
    const std::vector<double> reference = modelgen::BoostChain(gainOf(s)).process(sweep);
    const auto container = model_files::loadContainer(s);
    const std::vector<double> played = model_files::run(*container, sweep);
    // The container's played level must match the reported loudness within 0.002 dB.
    EXPECT_NEAR(modelgen::rmsDb(played), metadata["loudness"].get<double>(), 0.002);

    // The report gives the error of the weights' exact function; the runtime adds its
    // single-precision rounding, which stays below this level.
    const double roundingFloorDb = -85.0;
    const auto& reports = metadata["training"]["fit"]["submodels"];
    for (int i = 0; i < 2; ++i)
    {
      const auto submodel = model_files::loadSubmodel(s, i);
      const double played = modelgen::errorDb(model_files::run(*submodel, sweep), reference);
      // Both sides are clamped at the floor first, so errors below -85 dB compare equal: a report
      // of -120 against a played -90 becomes -85 against -85 and passes, while a report of -60
      // needs a played error between -61 and -59.
      EXPECT_NEAR(std::max(played, roundingFloorDb),
                  std::max(reports[i]["sweep_error_db"].get<double>(), roundingFloorDb), 1.0);
    }
  }
}
