/*
 * Draws the 56 x 55 icon button images: a rounded face with shadow, grain and a lit rim, with one
 * of three symbol paths centred on it. Each symbol builder returns a path whose area is the glyph,
 * because button fills it rather than stroking it. Hover adds a glow around the body and the
 * symbol and paints the symbol in the glow colour; otherwise the symbol is drawn engraved.
 */
#include "IconButtonArtwork.h"

#include <cmath>

#include "ArtworkStyle.h"
#include "PaintHelpers.h"

namespace
{
using Symbol = IconButtonArtwork::Symbol;

// Two arrow heads on a diagonal: the window grows and shrinks.
juce::Path resizeSymbol(juce::Point<float> c)
{
  juce::Path p;
  const auto reach = 11.0f;
  // The shaft stops 3 short of each tip, so its rounded ends sit under the arrow heads.
  p.startNewSubPath(c.translated(-reach + 3.0f, reach - 3.0f));
  p.lineTo(c.translated(reach - 3.0f, -reach + 3.0f));
  juce::Path outline;
  juce::PathStrokeType(2.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded).createStrokedPath(outline, p);
  // Sign +1 puts the tip at the upper right and -1 at the lower left; each head is a right
  // triangle whose legs of 9 run from the tip back towards the centre.
  for (const auto sign : {-1.0f, 1.0f})
  {
    const auto tip = c.translated(sign * reach, -sign * reach);
    juce::Path head;
    head.addTriangle(tip, tip.translated(-sign * 9.0f, 0.0f), tip.translated(0.0f, sign * 9.0f));
    outline.addPath(head);
  }
  // Corner brackets: the window's frame.
  for (const auto corner : {juce::Point<float>(-1, -1), juce::Point<float>(1, 1)})
  {
    juce::Path bracket;
    // Brackets sit 15 from the centre at the upper left and lower right, each with two arms of 7
    // running inward along x and y.
    const auto at = c + corner * 15.0f;
    bracket.startNewSubPath(at.translated(-corner.x * 7.0f, 0.0f));
    bracket.lineTo(at);
    bracket.lineTo(at.translated(0.0f, -corner.y * 7.0f));
    juce::Path stroked;
    juce::PathStrokeType(1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::square).createStrokedPath(stroked,
                                                                                                             bracket);
    outline.addPath(stroked);
  }
  return outline;
}

juce::Path gearSymbol(juce::Point<float> c)
{
  constexpr int teeth = 8;
  juce::Path p;
  // Walks 32 points, four per tooth: steps 1 and 2 of each group of four lie on the outer radius
  // of 15.5, and steps 0 and 3 on the root radius of 11.5, giving flat-topped teeth.
  for (int i = 0; i < teeth * 4; ++i)
  {
    const auto angle = juce::MathConstants<float>::twoPi * static_cast<float>(i) / (teeth * 4) -
                       juce::MathConstants<float>::pi / (teeth * 4);
    const auto radius = (i % 4 == 1 || i % 4 == 2) ? 15.5f : 11.5f;
    const auto point = c.getPointOnCircumference(radius, angle);
    if (i == 0)
      p.startNewSubPath(point);
    else
      p.lineTo(point);
  }
  p.closeSubPath();
  // The hub circle becomes a hole because even-odd filling is switched on next.
  p.addEllipse(c.x - 5.0f, c.y - 5.0f, 10.0f, 10.0f);
  p.setUsingNonZeroWinding(false);
  return p;
}

juce::Path tunerSymbol(juce::Point<float> c)
{
  // A tuning fork: two tines joined in a U above a handle.
  juce::Path fork;
  // The tines go down from 15 above the centre, curve through a U whose bottom is 6 below it, and
  // the handle continues from there to 16 below; stroking turns these centre lines into a fillable
  // outline.
  fork.startNewSubPath(c.x - 6.0f, c.y - 15.0f);
  fork.lineTo(c.x - 6.0f, c.y + 1.0f);
  fork.quadraticTo(c.x - 6.0f, c.y + 6.0f, c.x, c.y + 6.0f);
  fork.quadraticTo(c.x + 6.0f, c.y + 6.0f, c.x + 6.0f, c.y + 1.0f);
  fork.lineTo(c.x + 6.0f, c.y - 15.0f);
  fork.startNewSubPath(c.x, c.y + 6.0f);
  fork.lineTo(c.x, c.y + 16.0f);
  juce::Path outline;
  juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath(outline,
                                                                                                           fork);
  return outline;
}

juce::Path symbolPath(Symbol symbol, juce::Point<float> c)
{
  switch (symbol)
  {
  case Symbol::resize:
    return resizeSymbol(c);
  case Symbol::settings:
    return gearSymbol(c);
  case Symbol::tuner:
    return tunerSymbol(c);
  }
  // Reached only for a value outside the three enumerators; the empty path leaves the button
  // without a symbol.
  return {};
}
} // namespace

juce::Image IconButtonArtwork::button(Symbol symbol, bool hover)
{
  auto image = Paint::canvas(56, 55);
  juce::Graphics g(image);
  // The face is inset 4 on each side horizontally, 3 above and 5 below, leaving room for the
  // shadow cast 2 pixels down.
  const juce::Rectangle<float> face(4.0f, 3.0f, 48.0f, 47.0f);
  juce::Path body;
  body.addRoundedRectangle(face, 10.0f);
  juce::DropShadow(juce::Colours::black.withAlpha(0.9f), 4, {0, 2}).drawForPath(g, body);
  // On hover a glow is added over the black shadow, and the face's top colour is lighter.
  if (hover)
    juce::DropShadow(MarrowickLayout::dialGlow.withAlpha(0.45f), 5, {0, 0}).drawForPath(g, body);
  g.setGradientFill(Paint::vertical(face, juce::Colour(hover ? 0xff3a3e45 : 0xff2e3137), juce::Colour(0xff141518)));
  g.fillPath(body);
  Paint::grain(image, face.toNearestInt(), 4.0f, 9);
  g.setGradientFill(Paint::vertical(face, juce::Colours::white.withAlpha(0.35f), juce::Colours::black.withAlpha(0.5f)));
  g.strokePath(body, juce::PathStrokeType(1.0f));

  const auto glyph = symbolPath(symbol, face.getCentre());
  if (hover)
  {
    juce::DropShadow(MarrowickLayout::dialGlow.withAlpha(0.9f), 6, {0, 0}).drawForPath(g, glyph);
    g.setColour(MarrowickLayout::dialGlow);
  }
  else
  {
    // Engraved: a dark cut with a lit lower edge.
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    // A faint white copy one pixel down, which the main fill then covers except along the glyph's
    // lower edges.
    g.fillPath(glyph, juce::AffineTransform::translation(0.0f, 1.0f));
    g.setColour(Style::print.withAlpha(0.78f));
  }
  g.fillPath(glyph);
  return image;
}
