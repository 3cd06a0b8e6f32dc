#pragma once

#include <juce_graphics/juce_graphics.h>

// The knob images: static bodies drawn under the controls and faces that the editor rotates.
namespace KnobArtwork
{
// "button-big.png" (a black cap) and "button-big-ir.png" (the same knob with a bronze cap).
juce::Image bigBody(juce::Colour capColour);
juce::Image bigFace();
juce::Image smallBody();
juce::Image smallFace();
} // namespace KnobArtwork
