/*
 * Opens a built plug-in bundle through JUCE's VST3 or LV2 hosting and runs audio through it.
 * openPlugin checks the folder, finds the bundle's plug-in descriptions and instantiates the
 * first; loadPlugin adds a stereo layout and prepares that instance. render then feeds any
 * prepared processor block by block, and setNormalised moves a parameter between gesture calls.
 * Failures return null with the reason in the caller's error string.
 */
#include "hosting/PluginHost.h"

namespace hosting
{
namespace
{
std::unique_ptr<juce::AudioPluginFormat> makeFormat(Format format)
{
  // Any format other than vst3 gets the LV2 format.
  if (format == Format::vst3)
    return std::make_unique<juce::VST3PluginFormat>();
  return std::make_unique<juce::LV2PluginFormat>();
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> openPlugin(Format format, const juce::File& bundle, double sampleRate,
                                                      int blockSize, juce::String& error)
{
  if (!bundle.isDirectory())
  {
    error = "no plug-in bundle at " + bundle.getFullPathName();
    return nullptr;
  }

  auto pluginFormat = makeFormat(format);
  juce::String identifier = bundle.getFullPathName();
  if (format == Format::lv2)
  {
    // LV2 plug-ins are found by URI on a search path (lilv's LV2_PATH), not by file.
    pluginFormat->searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false,
                                        false);
    identifier = lv2Uri;
  }

  juce::OwnedArray<juce::PluginDescription> types;
  pluginFormat->findAllTypesForFile(types, identifier);
  if (types.isEmpty())
  {
    error = "no plug-in found in " + bundle.getFullPathName();
    return nullptr;
  }
  // Only the first description found is instantiated; on failure this call returns null and fills
  // error.
  return pluginFormat->createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(Format format, const juce::File& bundle, double sampleRate,
                                                      int blockSize, juce::String& error)
{
  auto instance = openPlugin(format, bundle, sampleRate, blockSize, error);
  if (instance == nullptr)
    return nullptr;

  const auto stereo = juce::AudioChannelSet::stereo();
  juce::AudioProcessor::BusesLayout layout;
  layout.inputBuses.add(stereo);
  layout.outputBuses.add(stereo);
  instance->setBusesLayout(layout);
  instance->setRateAndBufferSizeDetails(sampleRate, blockSize);
  instance->prepareToPlay(sampleRate, blockSize);
  // The plug-in announces its latency through the host's message thread, as a DAW would see it.
  if (auto* messages = juce::MessageManager::getInstanceWithoutCreating())
    messages->runDispatchLoopUntil(20);
  return instance;
}

juce::AudioBuffer<float> render(juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize)
{
  // processBlock works in place, so the block needs room for the larger of the input and output
  // channel counts; channels with no input stay at zero from clear().
  const int channels = std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
  juce::AudioBuffer<float> output(input.getNumChannels(), input.getNumSamples());
  juce::AudioBuffer<float> block(channels, blockSize);
  juce::MidiBuffer midi;
  for (int start = 0; start < input.getNumSamples(); start += blockSize)
  {
    // The last block takes the remainder: 1000 samples at blockSize 256 run as 256, 256, 256 and
    // 232.
    const int n = std::min(blockSize, input.getNumSamples() - start);
    block.setSize(channels, n, false, false, true);
    block.clear();
    for (int c = 0; c < std::min(channels, input.getNumChannels()); ++c)
      block.copyFrom(c, 0, input, c, start, n);
    processor.processBlock(block, midi);
    // The output keeps the input's channel count; processor channels beyond it are dropped.
    for (int c = 0; c < std::min(channels, output.getNumChannels()); ++c)
      output.copyFrom(c, start, block, c, 0, n);
  }
  return output;
}

void setNormalised(juce::AudioProcessorParameter& parameter, float value)
{
  parameter.beginChangeGesture();
  parameter.setValueNotifyingHost(value);
  parameter.endChangeGesture();
}
} // namespace hosting
