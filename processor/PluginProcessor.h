#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "nam/dsp.h"
#include "processor/BiquadFilter.h"
#include "processor/BoostModelEngine.h"
#include "processor/LinearRamp.h"
#include "processor/MessageThreadCall.h"

namespace Service
{
class PresetManager;
}

// The object the host talks to: identity, bus rules, the four parameters and their state tree,
// the model bank and engine, the signal path, state save and restore.
class EqAudioProcessor : public juce::AudioProcessor, private juce::AudioProcessorValueTreeState::Listener
{
public:
  EqAudioProcessor();
  ~EqAudioProcessor() override;

  const juce::String getName() const override { return "Tessivane"; }
  void prepareToPlay(double sampleRate, int samplesPerBlock) override;
  void releaseResources() override {}
  void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
  using juce::AudioProcessor::processBlock;
  double getTailLengthSeconds() const override { return 0.0; }
  bool acceptsMidi() const override { return false; }
  bool producesMidi() const override { return false; }
  bool isMidiEffect() const override { return false; }
  juce::AudioProcessorEditor* createEditor() override;
  bool hasEditor() const override { return true; }
  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return {}; }
  void changeProgramName(int, const juce::String&) override {}
  void getStateInformation(juce::MemoryBlock& destData) override;
  void setStateInformation(const void* data, int sizeInBytes) override;
  bool isBusesLayoutSupported(const BusesLayout& layout) const override;

  // Builds the embedded model of one boost gain into one slot; constructor only.
  void loadModel(double gain, size_t slot);

  static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

  std::vector<std::shared_ptr<nam::DSP>> models;
  BoostModelEngine engine;
  juce::AudioProcessorValueTreeState apvts;
  // Written by a restore on whatever thread the host restores from, and on the message thread.
  std::atomic<double> editorScale{0.75};
  std::unique_ptr<Service::PresetManager> presetManager;

  std::atomic<float>* boostParam = nullptr;
  std::atomic<float>* inputGainParam = nullptr;
  std::atomic<float>* outputGainParam = nullptr;
  std::atomic<float>* engagedParam = nullptr;

  // Signal path: sized in prepareToPlay so processBlock never allocates.
  std::vector<double> monoInput;
  std::vector<double> wetOutput;
  juce::AudioBuffer<float> dryBuffer;
  std::array<std::vector<float>, 2> dryDelay;
  int dryDelayLength = 0;
  int dryDelayWritePos = 0;
  BiquadFilter lowPeakFilter;
  BiquadFilter midPeakFilter;
  LinearRamp inputGain{1.0f, 1.0f};
  LinearRamp outputGain{1.0f, 1.0f};
  LinearRamp boostCompensation{1.0f, 1.0f};
  LinearRamp wetMix{1.0f, 1.0f};
  LinearRamp inputLevelDb;
  LinearRamp outputLevelDb;

  // Published by the audio thread for the editor's meters.
  float getInputLevelDb() const { return inputMeter.load(std::memory_order_relaxed); }
  float getOutputLevelDb() const { return outputMeter.load(std::memory_order_relaxed); }

  static float boostCompensationDb(float boost);
  static float engageTarget(float engaged, float boost);

private:
  void parameterChanged(const juce::String& parameterID, float newValue) override;
  void processPiece(juce::AudioBuffer<float>& buffer, int start, int n);
  void updateMeter(LinearRamp& meter, std::atomic<float>& published, float level, int n);
  // Message thread only: the open editor, if any, takes `editorScale`.
  void resizeOpenEditor();

  std::atomic<float> inputMeter{0.0f};
  std::atomic<float> outputMeter{0.0f};

  // Windows are touched on the message thread only: a state restored on another thread resizes the
  // open editor from there. Last, so it is gone before anything it reads.
  MessageThreadCall editorResize{[this] { resizeOpenEditor(); }};

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EqAudioProcessor)
};
