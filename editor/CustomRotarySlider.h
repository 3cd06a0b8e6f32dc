#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// The pedal's knob: a face image turned to the value over a cream arc with a yellow glow, its value
// written into one or two labels, and user changes and Alt-clicks reported to the owner.
class CustomRotarySlider : public juce::Slider
{
public:
  CustomRotarySlider(const void* imageData, int imageSize, juce::Label* firstLabel, juce::Label* secondLabel);
  ~CustomRotarySlider() override = default;

  void mouseDown(const juce::MouseEvent& e) override;
  void mouseDoubleClick(const juce::MouseEvent& e) override;
  void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
  void paint(juce::Graphics& g) override;
  void valueChanged() override;

  // After an Alt-click or a double-click (the slider has already returned to 0 by then).
  std::function<void()> onAltClick;
  // A change made by the user's mouse or wheel, with the value before and after it.
  std::function<void(double oldValue, double newValue)> onUserChange;
  bool small = false;
  juce::String paramID;

  juce::Image knobImage;
  double startAngle = -2.356194490192345;
  double endAngle = 2.356194490192345;

private:
  juce::Label* firstLabel;
  juce::Label* secondLabel;
  double previousValue = 0.0;
  bool wheelActive = false;

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomRotarySlider)
};
