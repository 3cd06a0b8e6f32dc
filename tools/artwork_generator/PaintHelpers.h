#pragma once

#include <functional>

#include <juce_graphics/juce_graphics.h>

// Drawing steps shared by the artwork painters.
namespace Paint
{
// A transparent ARGB image in memory, so rendering never depends on a display.
juce::Image canvas(int width, int height);

juce::Path disc(juce::Point<float> centre, float radius);
juce::Path ring(juce::Point<float> centre, float innerRadius, float outerRadius);

// Text as an outline whose glyph bounds are centred on the given point; tracking is extra space
// between letters as a proportion of the font height.
juce::Path text(const juce::String& text, const juce::Font& font, juce::Point<float> centre, float tracking = 0.0f);

// A vertical gradient from top to bottom across the given area.
juce::ColourGradient vertical(juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom);

// A shadow cast inside the shape by its own rim, as if the shape were a recess.
void innerShadow(juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius, juce::Point<int> offset);

// Per-pixel blending of an overlay into the image's non-transparent pixels: the function gives
// the overlay colour (with its alpha) for a pixel centre.
void overlayPixels(juce::Image& image, juce::Rectangle<int> area,
                   const std::function<juce::Colour(float x, float y)>& overlay);

// Fine random grain (a fixed seed, so the output repeats) in the given area.
void grain(juce::Image& image, juce::Rectangle<int> area, float strength, juce::int64 seed);

// Brushed metal seen from above: a soft sheen whose brightness depends on the angle around the
// centre (light from the upper left), and concentric machining lines.
void spunMetal(juce::Image& image, juce::Point<float> centre, float radius, float sheen, juce::int64 seed);

// Ridges around a knob's skirt, lit from the upper left.
void knurl(juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius, int ridges,
           juce::Colour base);

// A countersunk hex-socket screw head.
void screw(juce::Graphics& g, juce::Point<float> centre, float radius, float turn);
} // namespace Paint
