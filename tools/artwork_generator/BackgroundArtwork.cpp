/*
 * Paints the 980-pixel-square pedal image in layers, each covering the last: a vignetted backdrop,
 * the enclosure's shadow, jacks and lit walls, then the painted top with grain, glints, edge and
 * screws, the panel print, and the size button's recess. The light image is separate: a
 * transparent canvas holding only an amber radial pool centred on the big knob, to lay over the
 * background.
 */
#include "BackgroundArtwork.h"

#include "ArtworkStyle.h"
#include "PaintHelpers.h"
#include "PanelPrint.h"

namespace
{
constexpr int size = 980;
const juce::Rectangle<float> enclosure{34.0f, 12.0f, 912.0f, 902.0f};
constexpr float enclosureCorner = 54.0f;
constexpr float sideWidth = 15.0f;
constexpr float jackY = 300.0f;

void backdrop(juce::Image& image, juce::Graphics& g)
{
  const auto area = image.getBounds().toFloat();
  g.setGradientFill(Paint::vertical(area, juce::Colour(0xff16171a), Style::backdrop));
  g.fillAll();
  // Grain goes between the two fills, so the vignette darkens the noise along with the base.
  Paint::grain(image, image.getBounds(), 5.0f, 1);
  // Radial gradient from the image centre, transparent there, to 55% black at the corner (0, 0),
  // so the edges darken.
  g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, area.getCentreX(), area.getCentreY(),
                                         juce::Colours::black.withAlpha(0.55f), 0.0f, 0.0f, true));
  g.fillAll();
}

// A jack socket in the side wall: a threaded sleeve and its nut, seen from above.
void jack(juce::Graphics& g, float wallX, float direction)
{
  const auto sleeveLength = 26.0f;
  // Direction -1 places the sleeve and nut to the left of the left wall, ending at wallX; +1
  // starts them at wallX and extends them right.
  const auto sleeveX = direction < 0 ? wallX - sleeveLength : wallX;
  const juce::Rectangle<float> sleeve(sleeveX, jackY - 13.0f, sleeveLength, 26.0f);
  const auto nut = juce::Rectangle<float>(direction < 0 ? wallX - 9.0f : wallX, jackY - 20.0f, 9.0f, 40.0f);
  // One shadow for the union of sleeve and nut, drawn before either fill so it stays beneath both.
  juce::DropShadow(juce::Colours::black.withAlpha(0.8f), 8, {0, 4}).drawForPath(g, [&] {
    juce::Path p;
    p.addRectangle(sleeve.getUnion(nut));
    return p;
  }());
  // Dark at both ends of the sleeve with a light band at 0.3 and mid grey at 0.55, giving a
  // rounded metal look.
  juce::ColourGradient chrome(Style::chromeDark, 0.0f, sleeve.getY(), Style::chromeDark, 0.0f, sleeve.getBottom(), false);
  chrome.addColour(0.3, Style::chromeLight);
  chrome.addColour(0.55, juce::Colour(0xff9a9ea5));
  g.setGradientFill(chrome);
  g.fillRect(sleeve);
  g.setColour(juce::Colours::black.withAlpha(0.3f));
  // Thread lines: one-pixel dark bars every 3 pixels, starting 2 in and stopping before the last
  // pixel.
  for (auto x = sleeve.getX() + 2.0f; x < sleeve.getRight() - 1.0f; x += 3.0f)
    g.fillRect(x, sleeve.getY(), 1.0f, sleeve.getHeight());
  // The nut reuses the sleeve's colour stops, stretched over its own taller span.
  auto nutShade = chrome;
  nutShade.point1.y = nut.getY();
  nutShade.point2.y = nut.getBottom();
  g.setGradientFill(nutShade);
  g.fillRect(nut);
  g.setColour(juce::Colours::black.withAlpha(0.5f));
  g.drawRect(nut, 0.8f);
}

void shell(juce::Image& image, juce::Graphics& g)
{
  juce::Path outer;
  outer.addRoundedRectangle(enclosure, enclosureCorner);
  // The shadow is drawn before the walls, which then fill over its part inside the outline.
  juce::DropShadow(juce::Colours::black.withAlpha(0.85f), 28, {0, 12}).drawForPath(g, outer);
  jack(g, enclosure.getX(), -1.0f);
  jack(g, enclosure.getRight(), 1.0f);

  // The sloped walls, lit from above.
  juce::ColourGradient walls(juce::Colour(0xff4a5d7a), 0.0f, enclosure.getY(), Style::paintEdge, 0.0f,
                             enclosure.getBottom(), false);
  walls.addColour(0.1, juce::Colour(0xff26344a));
  g.setGradientFill(walls);
  g.fillPath(outer);

  // The top is the enclosure inset by the wall width, and its corner radius shrinks by the same
  // amount so the curves stay parallel: 54 - 15 = 39.
  const auto top = enclosure.reduced(sideWidth);
  juce::Path face;
  face.addRoundedRectangle(top, enclosureCorner - sideWidth);
  g.setGradientFill(juce::ColourGradient(Style::paintLight, top.getX(), top.getY(), Style::paintDark, top.getRight(),
                                         top.getBottom(), false));
  g.fillPath(face);
  // Metal flake: fine grain plus sparse glints in the paint.
  Paint::grain(image, top.toNearestInt(), 7.0f, 2);
  // A fixed seed gives the same glints on every run; points falling outside the rounded face are
  // skipped, so fewer than 2600 land.
  juce::Random random(3);
  for (int i = 0; i < 2600; ++i)
  {
    const auto p = juce::Point<float>(top.getX() + random.nextFloat() * top.getWidth(),
                                      top.getY() + random.nextFloat() * top.getHeight());
    if (!face.contains(p))
      continue;
    g.setColour(juce::Colour(0xffc8d6ee).withAlpha(0.08f + 0.25f * random.nextFloat()));
    g.fillRect(juce::Rectangle<float>(1.0f, 1.0f).withCentre(p));
  }
  // The edge where the top meets the walls.
  g.setGradientFill(Paint::vertical(top, juce::Colours::white.withAlpha(0.35f), juce::Colours::black.withAlpha(0.5f)));
  g.strokePath(face, juce::PathStrokeType(1.5f));

  const auto inset = 36.0f;
  // Screws sit 36 inside each corner of the top, and their turn grows with x: left screws at x 85
  // turn 0.455 radians, right ones at x 895 turn 2.885.
  for (const auto corner : {top.getTopLeft() + juce::Point<float>(inset, inset),
                            top.getTopRight() + juce::Point<float>(-inset, inset),
                            top.getBottomLeft() + juce::Point<float>(inset, -inset),
                            top.getBottomRight() + juce::Point<float>(-inset, -inset)})
    Paint::screw(g, corner, 8.5f, 0.2f + 0.003f * corner.x);
}

// The recess the size button sits in, on the surface beside the pedal's lower right corner.
void sizeButtonSocket(juce::Graphics& g)
{
  // Expanded by 2 on every side, the socket spans 912 to 972 across and 919.5 to 978.5 down,
  // inside the 980 canvas.
  const auto socket = juce::Rectangle<float>(914.0f, 921.5f, 56.0f, 55.0f).expanded(2.0f);
  juce::Path p;
  p.addRoundedRectangle(socket, 12.0f);
  g.setColour(juce::Colour(0xff050506));
  g.fillPath(p);
  Paint::innerShadow(g, p, juce::Colours::black, 4, {0, 2});
  // The rim goes from dark at the top to faintly light at the bottom, like a cut lit from above.
  g.setGradientFill(Paint::vertical(socket, juce::Colours::black.withAlpha(0.6f), juce::Colours::white.withAlpha(0.12f)));
  g.strokePath(p, juce::PathStrokeType(1.0f));
}
} // namespace

juce::Image BackgroundArtwork::background()
{
  auto image = Paint::canvas(size, size);
  juce::Graphics g(image);
  backdrop(image, g);
  shell(image, g);
  // The print is painted into the same inset rectangle the shell uses for the top face.
  PanelPrint::paint(g, enclosure.reduced(sideWidth));
  sizeButtonSocket(g);
  return image;
}

juce::Image BackgroundArtwork::light()
{
  auto image = Paint::canvas(size, size);
  juce::Graphics g(image);
  // Radial pool from the big knob centre to a radius of 420: 22% amber at the centre, 9% at 45% of
  // the radius, clear at the edge and beyond, so the rest of the canvas stays transparent.
  juce::ColourGradient pool(Style::ledAmber.withAlpha(0.22f), Style::bigCentre.x, Style::bigCentre.y,
                            Style::ledAmber.withAlpha(0.0f), Style::bigCentre.x, Style::bigCentre.y + 420.0f, true);
  pool.addColour(0.45, Style::ledAmber.withAlpha(0.09f));
  g.setGradientFill(pool);
  g.fillAll();
  return image;
}
