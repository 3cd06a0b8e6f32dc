/*
 * Creates the shared presets folder when it is missing and binds currentPreset to the state's
 * presetName property. Because it listens on the state tree, a restore that makes the tree refer
 * to a new state triggers the redirect callback, which rebinds the Value to the new tree's
 * property.
 */
#include "processor/PresetManager.h"

namespace Service
{
const juce::File PresetManager::defaultDirectory =
  juce::File::getSpecialLocation(juce::File::commonDocumentsDirectory)
    .getChildFile("Halvorn DSP")
    .getChildFile("Tessivane Presets");
const juce::String PresetManager::extension = "preset";
const juce::String PresetManager::presetNameProperty = "presetName";

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& apvts) : valueTreeState(apvts)
{
  // The plug-in works the same without the folder (read-only volume, no permission).
  if (!defaultDirectory.exists())
    (void)defaultDirectory.createDirectory();

  valueTreeState.state.addListener(this);
  currentPreset.referTo(valueTreeState.state.getPropertyAsValue(presetNameProperty, nullptr));
}

PresetManager::~PresetManager()
{
  // Unregisters so that a later redirect of the tree cannot call into a destroyed object.
  valueTreeState.state.removeListener(this);
}

void PresetManager::valueTreeRedirected(juce::ValueTree& tree)
{
  currentPreset.referTo(tree.getPropertyAsValue(presetNameProperty, nullptr));
}
} // namespace Service
