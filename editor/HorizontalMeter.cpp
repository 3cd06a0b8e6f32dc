/*
 * Paints the meter's white bar from level.
 */
#include "editor/HorizontalMeter.h"

void Gui::HorizontalMeter::paint(juce::Graphics& g)
{
  const auto w = static_cast<float>(getWidth());
  const auto h = static_cast<float>(getHeight());
  g.fillAll(juce::Colours::black);
  // The full height spans 66 dB, from -60 to +6.
  const auto amount = (level + 60.0f) * h / 66.0f;
  const auto bar = juce::jmin(h, amount);
  if (bar <= 0.0f)
    return;
  g.setColour(juce::Colours::white);
  g.fillRect(juce::Rectangle<float>(0.0f, h - bar, w, bar));
}
