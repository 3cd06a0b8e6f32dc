#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/CustomRotarySlider.h"
#include "editor/DialTextLookAndFeel.h"
#include "editor/EngageButton.h"

class EqAudioProcessor;

// The transparent layer over the whole editor that holds the pedal's controls: the boost knob with
// its title and value, the two level knobs with their dB values and the footswitch, bound to the
// parameters. Raising the boost knob by hand engages the pedal; an Alt-click or a double-click on
// it returns it to 0 and bypasses.
class CentralComponents : public juce::Component
{
public:
  CentralComponents(const void* bigDialImage, int bigDialSize, EqAudioProcessor& processor,
                    juce::AudioProcessorValueTreeState& apvts, const void* dialImage, int dialSize);
  ~CentralComponents() override;

  // A click just beside a small knob (within 10 pixels) reaches that knob.
  void mouseDown(const juce::MouseEvent& e) override;
  void mouseDrag(const juce::MouseEvent& e) override;
  void mouseUp(const juce::MouseEvent& e) override;
  void resized() override;

  static constexpr int knobReach = 10;

  juce::Label titleLabel;
  juce::Label valueLabel;
  juce::Label inputValueLabel;
  juce::Label outputValueLabel;
  double scale = 1.0;
  juce::AudioProcessorValueTreeState& apvts;
  EqAudioProcessor& processor;
  DialTextLookAndFeel dialTextLookAndFeel;
  EngageButton engageButton;
  CustomRotarySlider boostKnob;
  CustomRotarySlider inputKnob;
  CustomRotarySlider outputKnob;
  std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> boostAttachment;
  std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputAttachment;
  std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputAttachment;
  std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> engageAttachment;

private:
  void engageOnRaise(double oldValue, double newValue);
  void bypass();
  void styleDialLabel(juce::Label& label, float size, float horizontalScale, float baseline);
  static void setFontIfChanged(juce::Label& label, const juce::Font& font);

  // The knob that a click in its ring started a gesture on: it gets the drag and the release too,
  // so the gesture the slider opened on its parameter is closed.
  juce::Component* ringGestureKnob = nullptr;

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CentralComponents)
};
