#include "editor/ClipIndicator.h"

void Gui::clipIndicator::setClip(float levelDb)
{
  if (!(levelDb >= 0.0f))
    return;
  latched = true;
  // The release may fire after the editor has closed: the safe pointer then reads null.
  juce::Timer::callAfterDelay(releaseDelayMs, [light = juce::Component::SafePointer<clipIndicator>(this)] {
    if (light == nullptr)
      return;
    light->latched = false;
    light->repaint();
  });
}

void Gui::clipIndicator::mouseDown(const juce::MouseEvent&)
{
  if (!latched)
    return;
  latched = false;
  repaint();
}

void Gui::clipIndicator::paint(juce::Graphics& g)
{
  g.setColour(latched ? juce::Colours::red : juce::Colours::black);
  g.fillRect(0, 0, getWidth(), juce::jmin(getHeight(), 20));
}
