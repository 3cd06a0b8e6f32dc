/*
 * Registers the runtime's model architectures and builds a model from an embedded resource. The
 * resource text is parsed by JUCE's JSON reader, and its top-level fields are copied into a
 * dspData record, with config and metadata converted through jsonFromVar. The runtime's loader
 * then makes the model from that record.
 */
#include "processor/ModelBank.h"

#include "nam/container.h"
#include "nam/convnet.h"
#include "nam/linear.h"
#include "nam/loader.h"
#include "nam/lstm.h"
#include "nam/registry.h"
#include "nam/wavenet/entry.h"
#include "processor/JsonFromVar.h"

namespace ModelBank
{
void registerArchitectures()
{
  auto& registry = nam::ConfigParserRegistry::instance();
  const std::pair<const char*, nam::ConfigParser> architectures[] = {
    {"WaveNet", nam::wavenet::create_config},
    {"SlimmableContainer", nam::container::create_config},
    {"ConvNet", nam::convnet::create_config},
    {"LSTM", nam::lstm::create_config},
    {"Linear", nam::linear::create_config},
  };
  // Skipping names that are already registered lets this run more than once, for example once per
  // processor instance.
  for (const auto& [name, parser] : architectures)
    if (registry.findParser(name) == nullptr)
      registry.registerParser(name, parser);
}

juce::String resourceNameForGain(double gain)
{
  // Formats the gain with one decimal and replaces the point with an underscore, so gain 1.0 gives
  // "BOOSTGAIN1_0_wav_nam".
  return "BOOSTGAIN" + juce::String(gain, 1).replace(".", "_") + "_wav_nam";
}

std::unique_ptr<nam::DSP> buildModel(const char* data, int size)
{
  if (data == nullptr || size <= 0)
    return nullptr;

  juce::var parsed;
  // Malformed text gives null rather than an exception.
  if (juce::JSON::parse(juce::String::fromUTF8(data, size), parsed).failed())
    return nullptr;
  auto* object = parsed.getDynamicObject();
  if (object == nullptr)
    return nullptr;

  // Fields the file does not name keep dspData's defaults, and names not listed below are ignored.
  nam::dspData record;
  for (const auto& property : object->getProperties())
  {
    const auto name = property.name.toString();
    const auto& value = property.value;
    if (name == "version")
      record.version = value.toString().toStdString();
    else if (name == "architecture")
      record.architecture = value.toString().toStdString();
    else if (name == "config")
      record.config = jsonFromVar(value);
    else if (name == "metadata")
      record.metadata = jsonFromVar(value);
    else if (name == "weights" && value.isArray())
    {
      // Only floating-point elements are taken; the embedded files carry an empty list here.
      for (const auto& element : *value.getArray())
        if (element.isDouble())
          record.weights.push_back(static_cast<float>(static_cast<double>(element)));
    }
    else if (name == "sample_rate")
      record.expected_sample_rate = static_cast<double>(value);
  }
  return nam::get_dsp(record, nam::DspLoadOptions{});
}
} // namespace ModelBank
