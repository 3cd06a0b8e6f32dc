#include "PanelPrint.h"

#include <cmath>

#include "ArtworkFonts.h"
#include "ArtworkStyle.h"
#include "PaintHelpers.h"

namespace
{
using Layout = MarrowickLayout;

// A recess with a dark floor, its rim's shadow inside and a lit lower lip.
void recess(juce::Graphics& g, const juce::Path& shape, int shadowRadius)
{
  g.setColour(Style::recess);
  g.fillPath(shape);
  Paint::innerShadow(g, shape, juce::Colours::black, shadowRadius, {0, juce::jmax(1, shadowRadius / 3)});
  g.setGradientFill(Paint::vertical(shape.getBounds(), juce::Colours::black.withAlpha(0.7f),
                                    juce::Colours::white.withAlpha(0.22f)));
  g.strokePath(shape, juce::PathStrokeType(1.0f));
}

juce::Point<float> polar(juce::Point<float> centre, float radius, float angle)
{
  return centre.getPointOnCircumference(radius, angle);
}

// One level meter's slot: the clip light's window above the bar's, with level ticks outside.
void meterSlot(juce::Graphics& g, juce::Rectangle<float> clip, juce::Rectangle<float> meter, float tickSide)
{
  const auto slot = clip.getUnion(meter).expanded(2.5f, 2.5f);
  juce::Path p;
  p.addRoundedRectangle(slot, 2.5f);
  recess(g, p, 2);
  g.setColour(Style::print.withAlpha(0.8f));
  const auto tickX = tickSide < 0 ? slot.getX() - 7.0f : slot.getRight() + 2.0f;
  for (const auto db : {0.0f, -20.0f, -40.0f})
  {
    const auto y = meter.getBottom() - (db + 60.0f) * meter.getHeight() / 66.0f;
    g.fillRect(juce::Rectangle<float>(tickX, y - 0.6f, db == 0.0f ? 5.0f : 3.5f, 1.2f)
                 .withX(tickSide < 0 && db != 0.0f ? tickX + 1.5f : tickX));
  }
  g.setColour(juce::Colour(0xffd8402e).withAlpha(0.9f));
  g.fillRect(juce::Rectangle<float>(tickX, clip.getCentreY() - 1.5f, 5.0f, 3.0f));
}

void smallKnobStation(juce::Graphics& g, juce::Rectangle<float> control, juce::Rectangle<float> valueLabel,
                      juce::Rectangle<float> clip, juce::Rectangle<float> meter, const juce::String& legend,
                      float meterSide)
{
  const auto centre = control.getCentre();
  g.setColour(Style::print);
  g.fillPath(Paint::text(legend, ArtworkFonts::display(20.0f), {centre.x, 78.0f}, 0.14f));

  juce::Path window;
  window.addRoundedRectangle(juce::Rectangle<float>(66.0f, 22.0f).withCentre(valueLabel.getCentre().translated(0, 0.5f)),
                             5.0f);
  recess(g, window, 3);
  meterSlot(g, clip, meter, meterSide);
}

// The well the big knob sits in, cut into the panel and lit from above: a chamfered lip (its far
// side catching the light), a wall in shade at the top and lit at the bottom, and a floor darkened
// by the shadow the upper rim casts. The floor stays near black where the value arc runs.
void bigKnobRecess(juce::Graphics& g)
{
  const auto c = Style::bigCentre;
  const auto outer = Style::bigGrooveOuter;
  const auto areaOf = [c](float radius) { return juce::Rectangle<float>(2 * radius, 2 * radius).withCentre(c); };

  constexpr float lip = 7.0f;
  g.setGradientFill(Paint::vertical(areaOf(outer + lip), juce::Colours::black.withAlpha(0.55f),
                                    juce::Colours::white.withAlpha(0.2f)));
  g.fillPath(Paint::ring(c, outer, outer + lip));

  const auto well = Paint::disc(c, outer);
  g.setGradientFill(Paint::vertical(areaOf(outer), Style::recess, juce::Colour(0xff121419)));
  g.fillPath(well);
  Paint::innerShadow(g, well, juce::Colours::black, 16, {0, 9});

  constexpr float wall = 6.0f;
  g.setGradientFill(Paint::vertical(areaOf(outer), juce::Colours::black.withAlpha(0.75f),
                                    juce::Colours::white.withAlpha(0.14f)));
  g.fillPath(Paint::ring(c, outer - wall, outer));
  g.setGradientFill(Paint::vertical(areaOf(outer), juce::Colours::black.withAlpha(0.9f), juce::Colours::white.withAlpha(0.35f)));
  g.strokePath(Paint::disc(c, outer + lip), juce::PathStrokeType(1.2f));
}

void bigKnobStation(juce::Graphics& g)
{
  const auto c = Style::bigCentre;
  bigKnobRecess(g);

  // The scale in percent, as the knob's readout: eleven numbered steps with four fine marks between them.
  constexpr int steps = 10;
  constexpr int fine = 5;
  const auto sweep = Style::sweepEnd - Style::sweepStart;
  for (int i = 0; i <= steps * fine; ++i)
  {
    const auto angle = Style::sweepStart + sweep * static_cast<float>(i) / static_cast<float>(steps * fine);
    const auto major = i % fine == 0;
    juce::Path tick;
    tick.startNewSubPath(polar(c, 246.0f, angle));
    tick.lineTo(polar(c, major ? 260.0f : 253.0f, angle));
    g.setColour(Style::print.withAlpha(major ? 0.95f : 0.6f));
    g.strokePath(tick, juce::PathStrokeType(major ? 2.4f : 1.3f, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
    if (major)
      g.fillPath(Paint::text(juce::String(i / fine * 10), ArtworkFonts::display(24.0f), polar(c, 282.0f, angle)));
  }
}

void footswitchStation(juce::Graphics& g)
{
  juce::Path well;
  well.addRoundedRectangle(Layout::engage.expanded(7.0f), 18.0f);
  recess(g, well, 5);
  g.setColour(Style::print.withAlpha(0.75f));
  // The switch's light is lit while the pedal is engaged: the legend names that state.
  g.fillPath(Paint::text("ENGAGE", ArtworkFonts::small(10.0f), {Layout::engage.getCentreX(), 729.0f}, 0.35f));
}

void makersMark(juce::Graphics& g)
{
  g.setColour(Style::gold);
  g.fillPath(Paint::text("HALVORN DSP", ArtworkFonts::display(28.0f), {490.0f, 116.0f}, 0.2f));
  g.fillRect(juce::Rectangle<float>(120.0f, 1.2f).withCentre({490.0f, 140.0f}));
}

void wordmark(juce::Graphics& g, juce::Rectangle<float> face)
{
  const auto glyphs = Paint::text("TESSIVANE", ArtworkFonts::display(56.0f), {490.0f, face.getBottom() - 47.0f}, 0.16f);
  juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 3, {0, 2}).drawForPath(g, glyphs);
  g.setGradientFill(Paint::vertical(glyphs.getBounds(), juce::Colours::white, Style::print));
  g.fillPath(glyphs);
  const auto captionY = face.getBottom() - 14.0f;
  g.setColour(Style::gold);
  const auto caption = Paint::text("NEURAL BOOST", ArtworkFonts::small(11.0f), {490.0f, captionY}, 0.55f);
  g.fillPath(caption);
  const auto half = caption.getBounds().getWidth() * 0.5f + 14.0f;
  g.fillRect(juce::Rectangle<float>(90.0f, 1.2f).withCentre({490.0f - half - 45.0f, captionY}));
  g.fillRect(juce::Rectangle<float>(90.0f, 1.2f).withCentre({490.0f + half + 45.0f, captionY}));
}

// Arrows by the jacks, showing the signal's way through the pedal.
void jackLegends(juce::Graphics& g, juce::Rectangle<float> face)
{
  constexpr float y = 300.0f;
  g.setColour(Style::print.withAlpha(0.8f));
  const auto font = ArtworkFonts::display(17.0f);
  g.fillPath(Paint::text("IN", font, {face.getX() + 24.0f, y}, 0.1f));
  g.fillPath(Paint::text("OUT", font, {face.getRight() - 42.0f, y}, 0.1f));
  for (const auto x : {face.getX() + 40.0f, face.getRight() - 22.0f})
  {
    juce::Path arrow;
    arrow.addTriangle(x, y - 5.0f, x, y + 5.0f, x + 8.0f, y);
    g.fillPath(arrow);
  }
}
} // namespace

void PanelPrint::paint(juce::Graphics& g, juce::Rectangle<float> face)
{
  smallKnobStation(g, Layout::inputControl, Layout::inputValue, Layout::inputClip, Layout::inputMeter, "INPUT", -1.0f);
  smallKnobStation(g, Layout::outputControl, Layout::outputValue, Layout::outputClip, Layout::outputMeter, "OUTPUT",
                   1.0f);
  bigKnobStation(g);
  footswitchStation(g);
  makersMark(g);
  wordmark(g, face);
  jackLegends(g, face);
}
