#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/CentralComponents.h"
#include "editor/ClipIndicator.h"
#include "editor/HorizontalMeter.h"

class EqAudioProcessor;

// The pedal's window: the artwork at 100, 75 or 50 % of its 980 x 980 design, the controls, the
// two meters with their clip lights fed every 10 ms, and the button that cycles the size.
class EqAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer, public juce::Button::Listener
{
public:
  EqAudioProcessorEditor(EqAudioProcessor& processor, juce::AudioProcessorValueTreeState& apvts);
  ~EqAudioProcessorEditor() override;

  void paint(juce::Graphics& g) override;
  void resized() override;
  void buttonClicked(juce::Button* button) override;
  void timerCallback() override;

  // Takes `scale` into the processor and the controls and resizes the window; the size button and
  // a state restored while the editor is open both end here.
  void applyScale();

  class ResizeButton : public juce::Button
  {
  public:
    ResizeButton();
    ~ResizeButton() override = default;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    // Keys belong to the host; the button takes no keyboard focus either.
    bool keyPressed(const juce::KeyPress&) override { return false; }

    juce::Image normalImage;
    juce::Image hoverImage;
    bool hover = false;
  };

  CentralComponents centralComponents;
  double scale = 1.0;
  juce::AudioProcessorValueTreeState& apvts;
  EqAudioProcessor& processor;
  Gui::HorizontalMeter inputMeter;
  Gui::HorizontalMeter outputMeter;
  Gui::clipIndicator inputClip;
  Gui::clipIndicator outputClip;
  ResizeButton resizeButton;
  int baseWidth = 980;
  int baseHeight = 980;

  static constexpr int meterPeriodMs = 10;

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EqAudioProcessorEditor)
};
