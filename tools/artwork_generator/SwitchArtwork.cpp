/*
 * Draws the two switch images on fresh transparent canvases of one shared size. Both run pad
 * first, which paints the chrome frame and grained rubber face and returns the face's rectangle.
 * The callers place everything else from that rectangle and draw the indicator last, so its glow
 * and reflection lie over the rest. pad paints through the Graphics but also writes grain straight
 * into the image's pixels, so it needs both.
 */
#include "SwitchArtwork.h"

#include "ArtworkFonts.h"
#include "ArtworkStyle.h"
#include "PaintHelpers.h"

namespace
{
constexpr int width = 105;
constexpr int height = 66;

// A chrome-framed rubber pad; returns the pad's inner area.
juce::Rectangle<float> pad(juce::Image& image, juce::Graphics& g)
{
  const juce::Rectangle<float> frame(3.0f, 2.0f, 99.0f, 58.0f);
  juce::Path outline;
  outline.addRoundedRectangle(frame, 14.0f);
  // The shadow goes down before the chrome so the frame hides its inner part; the frame ends at y
  // 60, leaving 6 px of the 66 for the shadow's 3 px downward offset.
  juce::DropShadow(juce::Colours::black.withAlpha(0.9f), 5, {0, 3}).drawForPath(g, outline);
  juce::ColourGradient chrome = Paint::vertical(frame, Style::chromeLight, Style::chromeDark);
  chrome.addColour(0.5, juce::Colour(0xff8d9199));
  g.setGradientFill(chrome);
  g.fillPath(outline);

  const auto inner = frame.reduced(4.0f);
  juce::Path rubber;
  rubber.addRoundedRectangle(inner, 10.5f);
  g.setGradientFill(Paint::vertical(inner, juce::Colour(0xff2d3035), juce::Colour(0xff121315)));
  g.fillPath(rubber);
  // Grain must come after the rubber fill, which would otherwise cover it, and before the rim
  // stroke; the fixed seed 5 gives both switches the same grain.
  Paint::grain(image, inner.toNearestInt(), 6.0f, 5);
  g.setGradientFill(Paint::vertical(inner, juce::Colours::white.withAlpha(0.3f), juce::Colours::black.withAlpha(0.4f)));
  g.strokePath(rubber, juce::PathStrokeType(1.0f));
  return inner;
}

// A jewel indicator: a chrome bezel around a lens that glows amber when lit.
void indicator(juce::Graphics& g, juce::Point<float> centre, float radius, bool lit)
{
  g.setGradientFill(Paint::vertical(juce::Rectangle<float>(2 * radius + 5, 2 * radius + 5).withCentre(centre),
                                    Style::chromeDark, Style::chromeLight));
  g.fillPath(Paint::disc(centre, radius + 2.5f));
  const auto lens = Paint::disc(centre, radius);
  if (lit)
  {
    // The glow is drawn before the lens so the lens covers its middle: 13 px around the
    // footswitch's radius 8, 10 px around the gain switch's 6.
    juce::DropShadow(Style::ledAmber, juce::roundToInt(radius * 1.6f), {0, 0}).drawForPath(g, lens);
    juce::ColourGradient glow(juce::Colour(0xfffff6d8), centre.x, centre.y - 0.2f * radius, juce::Colour(0xffe0701a),
                              centre.x, centre.y + radius, true);
    glow.addColour(0.45, Style::ledAmber);
    g.setGradientFill(glow);
  }
  else
  {
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff5a3a1c), centre.x, centre.y - 0.3f * radius,
                                           juce::Colour(0xff1d1108), centre.x, centre.y + radius, true));
  }
  g.fillPath(lens);
  // The lens's reflection of the room's light.
  g.setColour(juce::Colours::white.withAlpha(lit ? 0.7f : 0.45f));
  g.fillEllipse(juce::Rectangle<float>(radius * 0.7f, radius * 0.45f)
                  .withCentre(centre.translated(-0.25f * radius, -0.5f * radius)));
}
} // namespace

juce::Image SwitchArtwork::footswitch(bool lit)
{
  auto image = Paint::canvas(width, height);
  juce::Graphics g(image);
  const auto inner = pad(image, g);
  // Two grip ridges each side of the indicator.
  g.setColour(juce::Colours::black.withAlpha(0.45f));
  // The x values pair off around 52.5, the centre of both the pad and the indicator (18 + 87 = 24
  // + 81 = 105); each highlight sits just right of its dark groove.
  for (const auto x : {18.0f, 24.0f, 81.0f, 87.0f})
    g.fillRoundedRectangle(x - 1.0f, inner.getY() + 12.0f, 2.0f, inner.getHeight() - 24.0f, 1.0f);
  g.setColour(juce::Colours::white.withAlpha(0.08f));
  for (const auto x : {18.0f, 24.0f, 81.0f, 87.0f})
    g.fillRoundedRectangle(x + 1.0f, inner.getY() + 12.0f, 1.0f, inner.getHeight() - 24.0f, 0.5f);
  indicator(g, inner.getCentre(), 8.0f, lit);
  return image;
}

juce::Image SwitchArtwork::gainSwitch(bool on)
{
  auto image = Paint::canvas(width, height);
  juce::Graphics g(image);
  const auto inner = pad(image, g);
  g.setColour(Style::print);
  g.fillPath(Paint::text("HI GAIN", ArtworkFonts::display(18.0f), {inner.getX() + 32.0f, inner.getCentreY()}, 0.1f));
  // The face's right edge is at 98, so the indicator's centre lands at x 81, while the legend is
  // centred at x 39.
  indicator(g, {inner.getRight() - 17.0f, inner.getCentreY()}, 6.0f, on);
  return image;
}
