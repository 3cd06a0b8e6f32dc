#pragma once

#include "editor/HorizontalMeter.h"

namespace Gui
{
// A clip light: red from a reading of 0 dB or more until 5 s after the last such reading or a
// click, black otherwise.
class clipIndicator : public HorizontalMeter, private juce::Timer
{
public:
  ~clipIndicator() override = default;
  void mouseDown(const juce::MouseEvent& e) override;
  void paint(juce::Graphics& g) override;

  // Latches at 0 dB or more and (re)starts the release; the owner repaints.
  void setClip(float levelDb);

  bool latched = false;

  static constexpr int releaseDelayMs = 5000;

private:
  // The release: one per light, counted from the last reading at or above 0 dB.
  void timerCallback() override;
  void release();

  double lastClipMs = 0.0;
};
} // namespace Gui
