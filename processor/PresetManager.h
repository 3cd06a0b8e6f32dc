#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Service
{
// The shared presets folder and the binding of the state's "presetName". Offers no preset
// operations; the name travels with the saved state.
class PresetManager : private juce::ValueTree::Listener
{
public:
  static const juce::File defaultDirectory;
  static const juce::String extension;
  static const juce::String presetNameProperty;

  explicit PresetManager(juce::AudioProcessorValueTreeState& apvts);
  ~PresetManager() override;

  juce::Value currentPreset;

private:
  void valueTreeRedirected(juce::ValueTree& tree) override;

  juce::AudioProcessorValueTreeState& valueTreeState;
};
} // namespace Service
