#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The footswitch: a toggle drawn with the lit image while engaged and the dark one while bypassed.
class EngageButton : public juce::Button
{
public:
  EngageButton();
  ~EngageButton() override = default;

  void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

  juce::Image engagedImage;
  juce::Image bypassedImage;
};
