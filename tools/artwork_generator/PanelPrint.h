#pragma once

#include <juce_graphics/juce_graphics.h>

// What is printed on and sunk into the enclosure's top: the places for the knobs, meters, value
// windows and footswitch, the scale around the boost knob, the maker's mark and the wordmark.
namespace PanelPrint
{
void paint(juce::Graphics& g, juce::Rectangle<float> face);
} // namespace PanelPrint
