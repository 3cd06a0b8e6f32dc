/*
 * Sets up the plugin: parameters held in an AudioProcessorValueTreeState, a preset manager over
 * that state, and a bank of ModelBank::numSlots embedded models handed to the BoostModelEngine.
 * Architectures are registered and every model is loaded in the constructor, before the engine
 * receives the bank. After that, the boost parameter reaches the engine only through the listener,
 * which stores a slot index that the engine reads at the start of each block.
 */
#include "processor/PluginProcessor.h"

#include "BinaryData.h"
#include "editor/PluginEditor.h"
#include "processor/ModelBank.h"
#include "processor/Parameters.h"
#include "processor/PresetManager.h"

EqAudioProcessor::EqAudioProcessor()
: juce::AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true))
, apvts(*this, nullptr, StateProperties::treeType, createParameterLayout())
{
  apvts.state.setProperty(StateProperties::presetName, "Default", nullptr);
  apvts.state.setProperty(StateProperties::version, "1.0.0", nullptr);
  presetManager = std::make_unique<Service::PresetManager>(apvts);

  // Atomic values that any thread can read without a lock; boostParam also supplies the starting
  // slot below.
  boostParam = apvts.getRawParameterValue(ParameterIds::boost);
  inputGainParam = apvts.getRawParameterValue(ParameterIds::inputGain);
  outputGainParam = apvts.getRawParameterValue(ParameterIds::outputGain);
  engagedParam = apvts.getRawParameterValue(ParameterIds::engaged);

  ModelBank::registerArchitectures();
  // Slot i holds gain 1.0 + 0.5 × i, so the 19 slots run from 1.0 to 10.0. A resource that is
  // missing or is not a JSON object leaves its slot null, and the engine passes audio through for
  // a null slot.
  models.resize(ModelBank::numSlots);
  for (size_t i = 0; i < models.size(); ++i)
    loadModel(1.0 + 0.5 * static_cast<double>(i), i);

  // The engine starts on the slot for the current boost with no crossfade. The listener is added
  // afterwards, so no change reaches the engine before it has its bank.
  engine.setModels(models, boostParam->load());
  apvts.addParameterListener(ParameterIds::boost, this);
}

EqAudioProcessor::~EqAudioProcessor()
{
  // Removed while the engine still exists, so no late boost change reaches a half-destroyed
  // processor.
  apvts.removeParameterListener(ParameterIds::boost, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout EqAudioProcessor::createParameterLayout()
{
  juce::AudioProcessorValueTreeState::ParameterLayout layout;
  // Boost runs from 0 to 100 in steps of 0.1, and the engine maps it to a slot. For example, the
  // default of 50 with 19 slots gives floor(18 × 0.5) = slot 9, which holds gain 5.5.
  layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{ParameterIds::boost, 0}, "Boost",
                                                         juce::NormalisableRange<float>(0.0f, 100.0f, 0.1f, 1.0f),
                                                         50.0f));
  layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{ParameterIds::inputGain, 0},
                                                         "Input Level",
                                                         juce::NormalisableRange<float>(-12.0f, 12.0f, 0.1f, 1.0f),
                                                         0.0f));
  layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{ParameterIds::outputGain, 0},
                                                         "Output Level",
                                                         juce::NormalisableRange<float>(-20.0f, 20.0f, 0.1f, 1.0f),
                                                         0.0f));
  layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{ParameterIds::engaged, 0}, "Engage", true));
  return layout;
}

bool EqAudioProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
  const auto monoOrStereo = [](const juce::AudioChannelSet& set) {
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
  };
  const auto output = layout.getMainOutputChannelSet();
  const auto input = layout.getMainInputChannelSet();
  // Each side must be mono or stereo.
  if (!monoOrStereo(output) || !monoOrStereo(input))
    return false;
  // The path sums to mono; stereo in with mono out would drop a channel of the dry signal.
  return !(input == juce::AudioChannelSet::stereo() && output == juce::AudioChannelSet::mono());
}

void EqAudioProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
  // Only stores an index, so it is cheap on whichever thread changes the parameter; the switch
  // happens at the engine's next block.
  if (parameterID == ParameterIds::boost)
    engine.targetModelIndex.store(engine.slotForBoost(newValue), std::memory_order_relaxed);
}

juce::AudioProcessorEditor* EqAudioProcessor::createEditor()
{
  // In the standalone app with exactly one top-level window, that window is switched to the native
  // title bar before the editor is made.
  if (wrapperType == wrapperType_Standalone && juce::TopLevelWindow::getNumTopLevelWindows() == 1)
    if (auto* window = juce::TopLevelWindow::getTopLevelWindow(0))
      window->setUsingNativeTitleBar(true);
  return new EqAudioProcessorEditor(*this, apvts);
}

void EqAudioProcessor::loadModel(double gain, size_t slot)
{
  int size = 0;
  // The lookup writes the resource's size; an unknown name gives null data, which buildModel turns
  // into a null model.
  const char* data = BinaryData::getNamedResource(ModelBank::resourceNameForGain(gain).toRawUTF8(), size);
  // Only a model that was actually built replaces the slot, so a failed load leaves the slot null.
  if (auto model = ModelBank::buildModel(data, size))
    models[slot] = std::move(model);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
  return new EqAudioProcessor();
}
