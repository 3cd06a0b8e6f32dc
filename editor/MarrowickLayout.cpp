/*
 * Maps design coordinates to pixels and paints the editor's fixed artwork: the stretched
 * background, the boost knob's body image and, for each small knob, a yellow halo and then its
 * body image. Images come from binary data through JUCE's image cache.
 */
#include "editor/MarrowickLayout.h"

#include "BinaryData.h"
#include "editor/StretchedImage.h"

namespace
{
void drawImageInto(juce::Graphics& g, const void* data, int size, juce::Rectangle<float> designRect, int width,
                   int height)
{
  // A resource that fails to decode is skipped and nothing is drawn.
  const auto image = juce::ImageCache::getFromMemory(data, size);
  if (!image.isValid())
    return;
  g.drawImage(image, MarrowickLayout::toPixels(designRect, width, height).toFloat(),
              juce::RectanglePlacement::stretchToFit);
}

// Only the blurred shadow of the ellipse is drawn: a yellow halo around the small knob's body.
void drawBodyGlow(juce::Graphics& g, juce::Rectangle<float> body, int width, int height)
{
  const juce::Graphics::ScopedSaveState saved(g);
  juce::Path ellipse;
  ellipse.addEllipse(MarrowickLayout::glowEllipse(body, width, height));
  const juce::DropShadow glow(MarrowickLayout::dialGlow.withAlpha(static_cast<juce::uint8>(0x99)),
                              MarrowickLayout::glowRadius(width), {0, 0});
  glow.drawForPath(g, ellipse);
}
} // namespace

juce::Rectangle<int> MarrowickLayout::toPixels(juce::Rectangle<float> designRect, int width, int height)
{
  // The axes scale separately, so a non-square editor stretches the design; in an editor twice the
  // design width, an x of 10 lands at 20.
  const auto sx = static_cast<float>(width) / designSize;
  const auto sy = static_cast<float>(height) / designSize;
  return designRect.transformedBy(juce::AffineTransform::scale(sx, sy)).toNearestInt();
}

juce::Rectangle<float> MarrowickLayout::glowEllipse(juce::Rectangle<float> body, int width, int height)
{
  // The ellipse sits 5 design units inside the body.
  return toPixels(body.reduced(5.0f), width, height).toFloat();
}

int MarrowickLayout::glowRadius(int width)
{
  // 12 design units converted to pixels by the width.
  return juce::roundToInt(static_cast<float>(width) * 12.0f / designSize);
}

void MarrowickLayout::paintArtwork(juce::Graphics& g, int width, int height)
{
  // The saved state restores the colour and resampling quality once painting is done.
  const juce::Graphics::ScopedSaveState saved(g);
  g.setColour(juce::Colours::white);
  g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);

  const auto background = juce::ImageCache::getFromMemory(BinaryData::background_png, BinaryData::background_pngSize);
  drawStretched(g, background, width, height);

  drawImageInto(g, BinaryData::buttonbig_png, BinaryData::buttonbig_pngSize, mainBody, width, height);
  // The halos are drawn before the knob images so that the bodies cover them.
  drawBodyGlow(g, inputBody, width, height);
  drawBodyGlow(g, outputBody, width, height);
  drawImageInto(g, BinaryData::rotary_png, BinaryData::rotary_pngSize, inputBody, width, height);
  drawImageInto(g, BinaryData::rotary_png, BinaryData::rotary_pngSize, outputBody, width, height);
}
