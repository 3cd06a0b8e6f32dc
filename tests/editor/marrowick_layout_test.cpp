/*
 * Checks MarrowickLayout against fixed pixel values at the three editor sizes 980, 735 and 490,
 * each square. Design rectangles go through toPixels and must land on exact integer rectangles.
 * glowEllipse and glowRadius are compared at each size. The image from paintedArtwork is checked
 * for full coverage, for the colour it leaves in the Graphics, and for a warm halo beside the
 * small knobs.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "editor/MarrowickLayout.h"
#include "support/painted_artwork.h"

namespace
{
using Layout = MarrowickLayout;
} // namespace

// Half of the 980 row's mainBody height 409 is 204.5, and the 490 row expects 204, the even
// neighbour; half of its x, 143.5, expects 144.
TEST(MarrowickLayout, RectanglesMapToWholePixelsRoundingHalvesToEven)
{
  struct Case
  {
    const char* name;
    juce::Rectangle<float> design;
    int size;
    juce::Rectangle<int> expected;
  };
  const Case cases[] = {
    {"mainBody", Layout::mainBody, 980, {287, 310, 406, 409}},
    {"inputMeter", Layout::inputMeter, 980, {300, 114, 4, 34}},
    {"outputMeter", Layout::outputMeter, 980, {678, 114, 4, 34}},
    {"inputClip", Layout::inputClip, 980, {300, 103, 4, 5}},
    {"mainBody", Layout::mainBody, 735, {215, 232, 304, 307}},
    {"mainControl", Layout::mainControl, 735, {182, 190, 372, 375}},
    {"inputControl", Layout::inputControl, 735, {237, 73, 41, 41}},
    {"outputControl", Layout::outputControl, 735, {460, 73, 41, 41}},
    {"engage", Layout::engage, 735, {328, 559, 79, 50}},
    {"title", Layout::title, 735, {294, 341, 147, 48}},
    {"value", Layout::value, 735, {294, 388, 147, 30}},
    {"inputMeter", Layout::inputMeter, 735, {225, 86, 3, 26}},
    {"outputMeter", Layout::outputMeter, 735, {508, 86, 3, 26}},
    {"mainBody", Layout::mainBody, 490, {144, 155, 203, 204}},
    {"mainControl", Layout::mainControl, 490, {121, 127, 248, 250}},
    {"inputControl", Layout::inputControl, 490, {158, 48, 28, 28}},
    {"outputControl", Layout::outputControl, 490, {307, 48, 28, 28}},
    {"engage", Layout::engage, 490, {219, 372, 52, 33}},
    {"inputMeter", Layout::inputMeter, 490, {150, 57, 2, 17}},
    {"outputMeter", Layout::outputMeter, 490, {339, 57, 2, 17}},
  };
  // Each case passes its size as both width and height, so only square editors are covered.
  for (const auto& c : cases)
    EXPECT_EQ(Layout::toPixels(c.design, c.size, c.size), c.expected) << c.name << " at " << c.size;
}

TEST(MarrowickLayout, GlowEllipsesAndRadiusAtEverySize)
{
  struct Case
  {
    int size;
    juce::Rectangle<float> input;
    juce::Rectangle<float> output;
    int radius;
  };
  // The radius falls in step with size, 12 to 9 to 6. At 490 the 980 top of 101 halves to 50.5 and
  // is expected as 50, while the width 47 halves to 23.5 and is expected as 24: both land on the
  // even neighbour and come out whole.
  const Case cases[] = {
    {980, {320, 101, 47, 48}, {618, 101, 47, 48}, 12},
    {735, {240, 76, 35, 36}, {464, 76, 35, 36}, 9},
    {490, {160, 50, 24, 24}, {309, 50, 24, 24}, 6},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(Layout::glowEllipse(Layout::inputBody, c.size, c.size), c.input) << c.size;
    EXPECT_EQ(Layout::glowEllipse(Layout::outputBody, c.size, c.size), c.output) << c.size;
    EXPECT_EQ(Layout::glowRadius(c.size), c.radius) << c.size;
  }
}

TEST(MarrowickLayout, ArtworkCoversTheWholeEditorAtEverySize)
{
  for (const auto size : {980, 735, 490})
  {
    const auto image = paintedArtwork(size);
    // The outermost pixels may be partly covered after resampling; the editor fills behind them.
    int holes = 0;
    // Every interior pixel short of full opacity counts as a hole; at 490 that is 488 by 488
    // pixels.
    for (int y = 1; y < size - 1; ++y)
      for (int x = 1; x < size - 1; ++x)
        holes += image.getPixelAt(x, y).getAlpha() != 255;
    EXPECT_EQ(holes, 0) << size;
  }
}

// The editor's later drawing must see the colour it set before, not the opaque white used for
// the images.
TEST(MarrowickLayout, PaintArtworkLeavesTheGraphicsStateAsItFoundIt)
{
  // The tint is set either before or after paintArtwork, then a 20 pixel square is filled. The two
  // pixels match only if paintArtwork puts back the colour it found; otherwise the colour-first
  // case fills with whatever the artwork left set.
  const auto paint = [](bool colourFirst) {
    juce::Image image(juce::Image::ARGB, 490, 490, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    const auto tint = juce::Colours::red.withAlpha(0.5f);
    if (colourFirst)
      g.setColour(tint);
    Layout::paintArtwork(g, 490, 490);
    if (!colourFirst)
      g.setColour(tint);
    g.fillRect(0, 0, 20, 20);
    return image.getPixelAt(10, 10);
  };
  EXPECT_EQ(paint(true), paint(false));
}

// The yellow halo behind each small knob: the ring just outside the knob's body is warmer in the
// painted artwork than in the background image alone.
TEST(MarrowickLayout, SmallKnobsGlowOnTheBackground)
{
  const auto artwork = paintedArtwork(980);
  juce::Image background(juce::Image::ARGB, 980, 980, true, juce::SoftwareImageType());
  {
    juce::Graphics g(background);
    g.drawImageAt(juce::ImageCache::getFromMemory(BinaryData::background_png, BinaryData::background_pngSize), 0, 0);
  }
  // The body rectangles are used unscaled as pixel positions in the 980 images.
  for (const auto& body : {Layout::inputBody, Layout::outputBody})
  {
    const auto centre = body.getCentre();
    for (const auto angle : {-2.4f, -0.8f, 0.8f, 2.4f})
    {
      // Four points 26 pixels out from the body's centre, two on each side, both above and below.
      const auto p = centre.getPointOnCircumference(26.0f, angle).toInt();
      const auto lit = artwork.getPixelAt(p.x, p.y);
      const auto plain = background.getPixelAt(p.x, p.y);
      // Red plus green must rise by more than 30, and red minus blue by more than 15, over the
      // plain background, so the ring is both brighter and further from blue.
      EXPECT_GT(lit.getRed() + lit.getGreen(), plain.getRed() + plain.getGreen() + 30) << p.toString();
      EXPECT_GT(lit.getRed() - lit.getBlue(), plain.getRed() - plain.getBlue() + 15) << p.toString();
    }
  }
}
