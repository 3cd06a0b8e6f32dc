#include "editor/ClipIndicator.h"

#include <cmath>

void Gui::clipIndicator::setClip(float levelDb)
{
  if (!(levelDb >= 0.0f))
    return;
  latched = true;
  lastClipMs = juce::Time::getMillisecondCounterHiRes();
  // A running release re-arms itself from the newest reading when it fires: restarting the timer
  // at every 10 ms reading would reshuffle JUCE's timer queue a hundred times a second.
  if (!isTimerRunning())
    startTimer(releaseDelayMs);
}

void Gui::clipIndicator::timerCallback()
{
  // JUCE's timers may fire early by up to a wake-up of their thread (100 ms); never release early.
  const auto remainingMs = releaseDelayMs - (juce::Time::getMillisecondCounterHiRes() - lastClipMs);
  if (remainingMs > 0.0)
  {
    startTimer(juce::jmax(1, static_cast<int>(std::ceil(remainingMs))));
    return;
  }
  release();
}

void Gui::clipIndicator::release()
{
  stopTimer();
  latched = false;
  repaint();
}

void Gui::clipIndicator::mouseDown(const juce::MouseEvent&)
{
  if (latched)
    release();
}

void Gui::clipIndicator::paint(juce::Graphics& g)
{
  g.setColour(latched ? juce::Colours::red : juce::Colours::black);
  g.fillRect(0, 0, getWidth(), juce::jmin(getHeight(), 20));
}
