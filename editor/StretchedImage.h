#pragma once

#include <juce_graphics/juce_graphics.h>

// Draws an image stretched over (0, 0, width, height); a null image draws nothing and an image
// with no pixels is drawn untransformed.
inline void drawStretched(juce::Graphics& g, const juce::Image& image, int width, int height)
{
  if (!image.isValid())
    return;
  const auto iw = image.getWidth();
  const auto ih = image.getHeight();
  const auto stretch = iw == 0 || ih == 0
                         ? juce::AffineTransform()
                         : juce::AffineTransform::scale(static_cast<float>(width) / static_cast<float>(iw),
                                                        static_cast<float>(height) / static_cast<float>(ih));
  g.drawImageTransformed(image, stretch);
}
