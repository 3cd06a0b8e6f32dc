#pragma once

#include <juce_graphics/juce_graphics.h>

// The stomp pad with its indicator, 105 x 66, and the smaller gain switch in the same style.
namespace SwitchArtwork
{
juce::Image footswitch(bool lit);
juce::Image gainSwitch(bool on);
} // namespace SwitchArtwork
