/*
 * Makes one processor and saves its state four times, changing parameters and tree properties in
 * between, so each seed keeps every earlier change not overwritten, such as engage staying off
 * from the second seed on.
 */
#include <cstdio>

#include <juce_events/juce_events.h>

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

// Writes saved state blocks, as hosts keep them, into the folder given: the state fuzzer's seeds.
namespace
{
void set(EqAudioProcessor& p, const char* id, float value)
{
  auto* parameter = p.apvts.getParameter(id);
  // convertTo0to1 maps a value in the parameter's own range to the normalised form
  // setValueNotifyingHost takes.
  parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void write(EqAudioProcessor& p, const juce::File& folder, const juce::String& name)
{
  juce::MemoryBlock block;
  p.getStateInformation(block);
  // replaceWithData overwrites a seed left by an earlier run.
  folder.getChildFile(name).replaceWithData(block.getData(), block.getSize());
}
} // namespace

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::fprintf(stderr, "usage: state_fuzz_seeds <folder>\n");
    return 2;
  }
  const juce::ScopedJuceInitialiser_GUI juceInitialiser;
  // A relative folder is resolved against the working directory.
  const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
  folder.createDirectory();

  EqAudioProcessor p;
  write(p, folder, "default");
  set(p, ParameterIds::boost, 72.3f);
  set(p, ParameterIds::inputGain, -3.0f);
  set(p, ParameterIds::outputGain, 6.0f);
  set(p, ParameterIds::engaged, 0.0f);
  p.apvts.state.setProperty(StateProperties::size, 0.5, nullptr);
  write(p, folder, "changed-small");
  set(p, ParameterIds::boost, 100.0f);
  set(p, ParameterIds::inputGain, 12.0f);
  set(p, ParameterIds::outputGain, -20.0f);
  p.apvts.state.setProperty(StateProperties::size, 1.0, nullptr);
  // XML-special characters and a multi-byte UTF-8 sequence make the saved block exercise escaping.
  p.apvts.state.setProperty(StateProperties::presetName, "Edge & <\"quoted\"> \xc3\xa9", nullptr);
  write(p, folder, "extremes-large");
  set(p, ParameterIds::boost, 0.0f);
  // This seed's tree lacks the preset name property altogether.
  p.apvts.state.removeProperty(StateProperties::presetName, nullptr);
  write(p, folder, "boost-zero-no-preset");
  return 0;
}
