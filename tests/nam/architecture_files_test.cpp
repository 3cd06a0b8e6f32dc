/*
 * Loads Linear, LSTM and ConvNet models two ways each and checks that the results agree. Each
 * Architecture entry carries a config, a weight list and a dynamic_cast check for the class that
 * loading must produce. The first test builds a whole model file through model_stream and compares
 * loading it as JSON against loading an equivalent dspData record. The second wraps the same file
 * twice as submodels of a SlimmableContainer and compares the container's output with the model
 * loaded alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model_stream.h"
#include "nam/container.h"
#include "nam/convnet.h"
#include "nam/linear.h"
#include "nam/lstm.h"

namespace
{
using model_stream::Signal;
using nlohmann::json;

// One architecture under test: its registry name, config, flat weights and a class check.
struct Architecture
{
  std::string name;
  json config;
  std::vector<float> weights;
  // True when the loaded DSP is the class this architecture should produce.
  std::function<bool(nam::DSP&)> is_its_model;
};

template <typename Model>
bool is(nam::DSP& model)
{
  return dynamic_cast<Model*>(&model) != nullptr;
}

std::vector<Architecture> architectures()
{
  return {
    {"Linear", {{"receptive_field", 3}, {"bias", true}}, {0.5f, -0.25f, 0.125f, 0.0625f}, is<nam::Linear>},
    {"LSTM",
     {{"num_layers", 1}, {"input_size", 1}, {"hidden_size", 1}},
     model_stream::random_weights(16, 3),
     is<nam::lstm::LSTM>},
    {"ConvNet",
     {{"channels", 2}, {"dilations", {1, 2}}, {"batchnorm", false}, {"activation", "Tanh"}},
     model_stream::random_weights(2 * 2 + 2 + 2 * 2 * 2 + 2 + 2 + 1, 5),
     is<nam::convnet::ConvNet>},
  };
}

// Resets to 48 kHz and buffer 32 before running, so both models compared start from the same state
// on the same fixed-seed signal.
Signal first_output(nam::DSP& model)
{
  model.Reset(48000.0, 32);
  return model_stream::run(model, model_stream::random_signal(1, 100, 7), {32});
}
} // namespace

TEST(ArchitectureFiles, EachArchitectureLoadsFromAWholeModelFile)
{
  for (const auto& a : architectures())
  {
    SCOPED_TRACE(a.name);
    // The file says 44100, not the 48 kHz used later, so the check below shows the file's rate is
    // what lands in _expected_sample_rate.
    const json file = model_stream::model_file(a.name, a.config, a.weights, 44100.0);
    const auto from_object = nam::get_dsp(file, nam::DspLoadOptions{});
    ASSERT_TRUE(a.is_its_model(*from_object));
    EXPECT_EQ(from_object->_expected_sample_rate, 44100.0);

    nam::dspData record;
    record.version = "0.7.0";
    record.architecture = a.name;
    record.config = a.config;
    record.weights = a.weights;
    record.expected_sample_rate = 44100.0;
    const auto from_record = nam::get_dsp(record, nam::DspLoadOptions{});
    ASSERT_TRUE(a.is_its_model(*from_record));
    // The same output shows the record path builds the same model as the JSON path, not just the
    // same class.
    EXPECT_EQ(first_output(*from_record), first_output(*from_object));
  }
}

TEST(ArchitectureFiles, EachArchitectureLoadsAsASlimmableContainersSubmodel)
{
  for (const auto& a : architectures())
  {
    SCOPED_TRACE(a.name);
    const json model = model_stream::model_file(a.name, a.config, a.weights);
    // Both sizes hold the same model, so the container's output does not depend on which one is
    // active.
    const json submodels = {{{"max_value", 0.5}, {"model", model}}, {{"max_value", 1.0}, {"model", model}}};
    const json file = {{"version", "0.7.0"},
                       {"architecture", "SlimmableContainer"},
                       {"config", {{"submodels", submodels}}},
                       {"weights", json::array()},
                       {"sample_rate", 48000}};
    auto loaded = nam::get_dsp(file, nam::DspLoadOptions{});
    auto& container = dynamic_cast<nam::container::ContainerModel&>(*loaded);
    ASSERT_EQ(container._submodels.size(), 2u);
    for (const auto& submodel : container._submodels)
      EXPECT_TRUE(a.is_its_model(*submodel.model));
    EXPECT_EQ(first_output(container), first_output(*nam::get_dsp(model, nam::DspLoadOptions{})));
  }
}
