#pragma once

#include <juce_graphics/juce_graphics.h>

// The artwork's two typefaces, loaded from Debian's font files rather than looked up by name, so
// every machine draws the same glyphs.
namespace ArtworkFonts
{
// Bebas Neue Bold (fonts-bebas-neue): the wordmark, knob legends and scale numbers.
juce::Font display(float height);
// DejaVu Sans Condensed Bold (fonts-dejavu-core): the small print.
juce::Font small(float height);
} // namespace ArtworkFonts
