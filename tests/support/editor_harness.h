#pragma once

#include <memory>

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// Opens the processor's editor as a host does: the processor knows it as its active editor, and it
// is shown (a hidden component takes no clicks).
inline std::unique_ptr<EqAudioProcessorEditor> openEditor(EqAudioProcessor& p)
{
  std::unique_ptr<EqAudioProcessorEditor> editor(dynamic_cast<EqAudioProcessorEditor*>(p.createEditorIfNeeded()));
  if (editor != nullptr)
    editor->setVisible(true);
  return editor;
}

// Runs JUCE's message loop (timers, asynchronous callbacks) for the given time.
inline void runMessageLoop(int milliseconds)
{
  juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Counts what reaches one parameter: value changes and begun and ended gestures.
struct ParameterRecorder : juce::AudioProcessorParameter::Listener
{
  explicit ParameterRecorder(juce::AudioProcessorParameter& watched) : parameter(watched)
  {
    parameter.addListener(this);
  }
  ~ParameterRecorder() override { parameter.removeListener(this); }

  void parameterValueChanged(int, float) override { ++changes; }
  void parameterGestureChanged(int, bool starting) override { ++(starting ? begun : ended); }

  juce::AudioProcessorParameter& parameter;
  int changes = 0;
  int begun = 0;
  int ended = 0;
};
