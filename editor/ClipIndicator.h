#pragma once

#include "editor/HorizontalMeter.h"

namespace Gui
{
// A clip light: red from a reading of 0 dB or more until 5 s later or a click, black otherwise.
class clipIndicator : public HorizontalMeter
{
public:
  ~clipIndicator() override = default;
  void mouseDown(const juce::MouseEvent& e) override;
  void paint(juce::Graphics& g) override;

  // Latches at 0 dB or more and schedules its own release; the owner repaints.
  void setClip(float levelDb);

  bool latched = false;

  static constexpr int releaseDelayMs = 5000;
};
} // namespace Gui
