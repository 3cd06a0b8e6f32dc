/*
 * Provides the primitives the artwork is drawn from: disc, ring and text paths, vertical
 * gradients, an inner shadow, knurled rings, screws, and per-pixel effects on premultiplied ARGB
 * images. The pixel effects go through eachPixel, which clips the area to the image and locks it
 * for read-write access. overlayPixels blends a colour into a pixel only where the image already
 * has coverage, so grain and spun metal change existing paint without adding new pixels. Each
 * random effect takes a seed, so the same seed repeats the same pattern.
 */
#include "PaintHelpers.h"

#include <cmath>

namespace
{
// Same convention as atan2(dx, -dy) in spunMetal and as the angles passed to addPieSegment in
// knurl.
constexpr float lightAngle = -0.6f; // radians from twelve o'clock, clockwise: upper left

juce::uint8 clampByte(float v)
{
  // Rounds, then clamps to 0..255, so a blend that overshoots saturates instead of wrapping: 262.4
  // becomes 255 and -3 becomes 0.
  return static_cast<juce::uint8>(juce::jlimit(0, 255, juce::roundToInt(v)));
}

// Visits the area's pixels row by row, with their image coordinates.
template <typename Visit>
void eachPixel(juce::Image& image, juce::Rectangle<int> area, Visit&& visit)
{
  // Clipping first keeps BitmapData inside the image; an area wholly outside it leaves nothing to
  // visit.
  area = area.getIntersection(image.getBounds());
  juce::Image::BitmapData pixels(image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                 juce::Image::BitmapData::readWrite);
  for (int y = 0; y < area.getHeight(); ++y)
    for (int x = 0; x < area.getWidth(); ++x)
      visit(*reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(x, y)), area.getX() + x, area.getY() + y);
}
} // namespace

juce::Image Paint::canvas(int width, int height)
{
  // A software ARGB image cleared to transparent, so eachPixel can lock its pixels and unpainted
  // areas stay clear.
  return juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

juce::Path Paint::disc(juce::Point<float> centre, float radius)
{
  juce::Path p;
  p.addEllipse(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
  return p;
}

juce::Path Paint::ring(juce::Point<float> centre, float innerRadius, float outerRadius)
{
  auto p = disc(centre, outerRadius);
  p.addPath(disc(centre, innerRadius));
  // Even-odd filling turns the inner disc into a hole, leaving only the band between the radii.
  p.setUsingNonZeroWinding(false);
  return p;
}

juce::Path Paint::text(const juce::String& text, const juce::Font& font, juce::Point<float> centre, float tracking)
{
  auto tracked = font;
  tracked.setExtraKerningFactor(tracking);
  juce::GlyphArrangement glyphs;
  // The line is laid out at the origin and then moved so the bounding box of its glyph outlines,
  // not its baseline, is centred on centre.
  glyphs.addLineOfText(tracked, text, 0.0f, 0.0f);
  juce::Path p;
  glyphs.createPath(p);
  const auto bounds = p.getBounds();
  p.applyTransform(juce::AffineTransform::translation(centre - bounds.getCentre()));
  return p;
}

juce::ColourGradient Paint::vertical(juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom)
{
  // Runs down the area's vertical centre line from its top edge to its bottom edge; outside that
  // span the end colours hold.
  return juce::ColourGradient(top, area.getCentreX(), area.getY(), bottom, area.getCentreX(), area.getBottom(), false);
}

void Paint::innerShadow(juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius,
                        juce::Point<int> offset)
{
  // The saved state restores the clip on return, and the clip keeps the shadow inside the shape.
  const juce::Graphics::ScopedSaveState saved(g);
  g.reduceClipRegion(shape);
  juce::Path outside;
  // A frame larger than the shape by twice the radius plus 4 on each side (10 for radius 3), with
  // the shape as an even-odd hole, so its shadow falls inward onto the clipped shape.
  outside.addRectangle(shape.getBounds().expanded(static_cast<float>(radius * 2 + 4)));
  outside.addPath(shape);
  outside.setUsingNonZeroWinding(false);
  juce::DropShadow(colour, radius, offset).drawForPath(g, outside);
}

void Paint::overlayPixels(juce::Image& image, juce::Rectangle<int> area,
                          const std::function<juce::Colour(float x, float y)>& overlay)
{
  eachPixel(image, area, [&](juce::PixelARGB& p, int x, int y) {
    const auto alpha = p.getAlpha();
    // Fully transparent pixels are skipped, so the overlay tints only what is already painted.
    if (alpha == 0)
      return;
    const auto c = overlay(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    const auto k = c.getFloatAlpha();
    // The overlay's alpha is the blend fraction: 0 leaves the pixel alone and 1 replaces its
    // colour.
    if (k <= 0.0f)
      return;
    // Pixels are premultiplied: blend towards the overlay colour scaled by the pixel's own alpha.
    const auto a = static_cast<float>(alpha) / 255.0f;
    // Example: a pixel with alpha 128 (a about 0.5) and red 100, under opaque white at k 0.3,
    // becomes 100 + (128 - 100) * 0.3, about 108; the alpha byte stays the same.
    p.setARGB(alpha, clampByte(p.getRed() + (c.getRed() * a - p.getRed()) * k),
              clampByte(p.getGreen() + (c.getGreen() * a - p.getGreen()) * k),
              clampByte(p.getBlue() + (c.getBlue() * a - p.getBlue()) * k));
  });
}

void Paint::grain(juce::Image& image, juce::Rectangle<int> area, float strength, juce::int64 seed)
{
  juce::Random random(seed);
  eachPixel(image, area, [&](juce::PixelARGB& p, int, int) {
    const auto limit = static_cast<float>(p.getAlpha());
    // One delta for all three channels, so the noise is grey; it is scaled by alpha/255 and capped
    // at alpha to keep premultiplied values valid, so at alpha 255 and strength 5 it ranges over
    // -5..+5.
    const auto delta = (random.nextFloat() - 0.5f) * 2.0f * strength * limit / 255.0f;
    p.setARGB(p.getAlpha(), clampByte(juce::jmin(limit, p.getRed() + delta)),
              clampByte(juce::jmin(limit, p.getGreen() + delta)), clampByte(juce::jmin(limit, p.getBlue() + delta)));
  });
}

void Paint::spunMetal(juce::Image& image, juce::Point<float> centre, float radius, float sheen, juce::int64 seed)
{
  // One random brightness per machining line, so the lines stay concentric; lines are wider than
  // a pixel and blended between neighbours, or they would alias into moire.
  constexpr float linesPerPixel = 0.7f;
  juce::Random random(seed);
  // Two entries beyond the last line index, so lines[index + 1] stays in range for every r up to
  // the radius.
  std::vector<float> lines(static_cast<size_t>(radius * linesPerPixel) + 2);
  for (auto& l : lines)
    l = random.nextFloat() - 0.5f;

  const auto area = juce::Rectangle<float>(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius)
                      .getSmallestIntegerContainer();
  overlayPixels(image, area, [&](float x, float y) {
    const auto dx = x - centre.x;
    const auto dy = y - centre.y;
    const auto r = std::sqrt(dx * dx + dy * dy);
    // A transparent overlay is ignored by overlayPixels, which trims the square area to a circle.
    if (r > radius)
      return juce::Colours::transparentBlack;
    const auto angle = std::atan2(dx, -dy);
    // Two bright lobes facing the light and its opposite, as on a turned metal cap.
    const auto lobe = std::pow(std::abs(std::cos(angle - lightAngle)), 8.0f);
    const auto position = r * linesPerPixel;
    const auto index = static_cast<size_t>(position);
    const auto blend = position - static_cast<float>(index);
    const auto line = lines[index] + (lines[index + 1] - lines[index]) * blend;
    // Base 0.1, lobe up to 0.65 and ring noise of up to ±0.1, clamped to 0..1; sheen becomes the
    // overlay alpha, so it sets how strongly this replaces the cap colour.
    const auto brightness = juce::jlimit(0.0f, 1.0f, 0.1f + 0.65f * lobe + 0.2f * line);
    return juce::Colour::fromFloatRGBA(brightness, brightness, brightness, sheen);
  });
}

void Paint::knurl(juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius, int ridges,
                  juce::Colour base)
{
  // Each ridge spans one step: its first 45% is lit and its last 45% shaded, leaving the middle
  // 10% in the base colour.
  const auto step = juce::MathConstants<float>::twoPi / static_cast<float>(ridges);
  const juce::Rectangle<float> bounds(centre.x - outerRadius, centre.y - outerRadius, 2 * outerRadius, 2 * outerRadius);
  // addPieSegment takes the inner radius as a fraction of the outer one.
  const auto inner = innerRadius / outerRadius;
  g.setColour(base);
  g.fillPath(ring(centre, innerRadius, outerRadius));
  for (int i = 0; i < ridges; ++i)
  {
    const auto from = static_cast<float>(i) * step;
    // Cosine between the ridge's middle and the light: 1 facing it, -1 facing away; only the
    // positive part brightens lit flanks and only the negative part deepens shaded ones.
    const auto facing = std::cos(from + 0.5f * step - lightAngle);
    // Each ridge: a lit flank and a shaded flank, both stronger where the skirt faces the light.
    juce::Path lit;
    lit.addPieSegment(bounds, from, from + 0.45f * step, inner);
    g.setColour(juce::Colours::white.withAlpha(0.04f + 0.3f * juce::jmax(0.0f, facing)));
    g.fillPath(lit);
    juce::Path shaded;
    shaded.addPieSegment(bounds, from + 0.55f * step, from + step, inner);
    g.setColour(juce::Colours::black.withAlpha(0.3f + 0.35f * juce::jmax(0.0f, -facing)));
    g.fillPath(shaded);
  }
}

void Paint::screw(juce::Graphics& g, juce::Point<float> centre, float radius, float turn)
{
  // Shadow first, then the head shaded light to dark downwards, then a ring with the gradient
  // reversed so it looks recessed, then the hex socket.
  juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 4, {0, 1}).drawForPath(g, disc(centre, radius));
  const juce::Rectangle<float> head(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
  g.setGradientFill(vertical(head, juce::Colour(0xffc9ccd1), juce::Colour(0xff4a4d52)));
  g.fillPath(disc(centre, radius));
  g.setGradientFill(vertical(head, juce::Colour(0xff5c6066), juce::Colour(0xffd8dbe0)));
  g.fillPath(ring(centre, radius * 0.78f, radius * 0.9f));
  juce::Path hex;
  // Turn rotates the hexagon, so screws drawn with different turns show different socket angles.
  hex.addPolygon(centre, 6, radius * 0.42f, turn);
  g.setColour(juce::Colour(0xff17181b));
  g.fillPath(hex);
  g.setColour(juce::Colours::white.withAlpha(0.25f));
  g.strokePath(hex, juce::PathStrokeType(0.8f));
}
