#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse events made by hand and delivered to components with no window, the way JUCE would route
// them: to the front-most child under the point.
namespace syntheticmouse
{
inline juce::MouseEvent eventFor(juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                                 int clicks = 1, juce::Time when = juce::Time::getCurrentTime())
{
  return {juce::Desktop::getInstance().getMainMouseSource(),
          position,
          mods,
          juce::MouseInputSource::defaultPressure,
          juce::MouseInputSource::defaultOrientation,
          juce::MouseInputSource::defaultRotation,
          juce::MouseInputSource::defaultTiltX,
          juce::MouseInputSource::defaultTiltY,
          &target,
          &target,
          when,
          position,
          when,
          clicks,
          false};
}

// The component that a click at `position` (in root's coordinates) reaches.
inline juce::Component& targetAt(juce::Component& root, juce::Point<int> position)
{
  auto* target = root.getComponentAt(position);
  return target != nullptr ? *target : root;
}

// A press and release at one point of root, delivered to the child under it.
inline juce::Component& click(juce::Component& root, juce::Point<int> position,
                              juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
  auto& target = targetAt(root, position);
  const auto local = target.getLocalPoint(&root, position).toFloat();
  const auto withButton = mods.withFlags(juce::ModifierKeys::leftButtonModifier);
  target.mouseDown(eventFor(target, local, withButton));
  target.mouseUp(eventFor(target, local, withButton));
  return target;
}

inline juce::ModifierKeys alt()
{
  return juce::ModifierKeys(juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
}

inline void doubleClick(juce::Component& target, juce::Point<float> position)
{
  const auto button = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
  target.mouseDown(eventFor(target, position, button, 1));
  target.mouseUp(eventFor(target, position, button, 1));
  target.mouseDown(eventFor(target, position, button, 2));
  target.mouseUp(eventFor(target, position, button, 2));
  target.mouseDoubleClick(eventFor(target, position, button, 2));
}

// One notch of a wheel turned up (positive) or down, at the component's centre.
inline void wheel(juce::Component& target, float deltaY)
{
  static juce::int64 tick = 0;
  juce::MouseWheelDetails details{};
  details.deltaY = deltaY;
  // The slider ignores a second wheel event with the same time stamp.
  const auto when = juce::Time(juce::Time::currentTimeMillis() + ++tick);
  target.mouseWheelMove(eventFor(target, target.getLocalBounds().getCentre().toFloat(), {}, 1, when), details);
}
} // namespace syntheticmouse
