#pragma once

#include "editor/MarrowickLayout.h"

// The static artwork alone, as the editor paints it at the given size.
inline juce::Image paintedArtwork(int size)
{
  juce::Image image(juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
  juce::Graphics g(image);
  MarrowickLayout::paintArtwork(g, size, size);
  return image;
}
