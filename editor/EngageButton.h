#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The footswitch: a toggle drawn with the lit image while engaged and the dark one while bypassed.
// It takes no keyboard focus.
class EngageButton : public juce::Button
{
public:
  EngageButton();
  ~EngageButton() override = default;

  void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
  // Keys belong to the host (a Return meant for its dialog must not switch the pedal).
  bool keyPressed(const juce::KeyPress&) override { return false; }

  juce::Image engagedImage;
  juce::Image bypassedImage;
};
