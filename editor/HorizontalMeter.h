#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// A level bar rising from the bottom of a black field: -60 dB is empty, +6 dB fills it.
class HorizontalMeter : public juce::Component
{
public:
  ~HorizontalMeter() override = default;
  void paint(juce::Graphics& g) override;

  // Decibels; the owner writes it and repaints.
  float level = -60.0f;
};
} // namespace Gui
