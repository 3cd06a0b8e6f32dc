#pragma once

#include <juce_graphics/juce_graphics.h>

// The whole pedal seen from above, 980 x 980, and its light overlay.
namespace BackgroundArtwork
{
juce::Image background();
// "bg-light.png": a warm pool of light over the boost knob, to lay over the background.
juce::Image light();
} // namespace BackgroundArtwork
