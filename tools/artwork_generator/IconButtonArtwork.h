#pragma once

#include <juce_graphics/juce_graphics.h>

// Small square buttons, 56 x 55, with an engraved symbol; under the mouse the symbol lights up.
namespace IconButtonArtwork
{
enum class Symbol
{
  resize,
  settings,
  tuner
};

juce::Image button(Symbol symbol, bool hover);
} // namespace IconButtonArtwork
