#include "KnobArtwork.h"

#include "ArtworkStyle.h"
#include "PaintHelpers.h"

namespace
{
// Where the knob's centre falls in its images: the body images are placed at their layout
// rectangles, so the centre is the control's centre relative to the body's pixel position.
constexpr juce::Point<float> bigBodyCentre{203.0f, 194.0f};
constexpr juce::Point<float> bigFaceCentre{249.5f, 250.0f};
constexpr juce::Point<float> smallBodyCentre{28.5f, 28.5f};
constexpr juce::Point<float> smallFaceCentre{27.5f, 27.5f};

// A cream line from the inner to the outer radius, pointing to twelve o'clock, with a dark halo so
// it reads on the cap and on the ridges alike.
void pointer(juce::Graphics& g, juce::Point<float> centre, float inner, float outer, float width, int halo)
{
  juce::Path line;
  line.addRoundedRectangle(centre.x - 0.5f * width, centre.y - outer, width, outer - inner, 0.5f * width);
  juce::DropShadow(juce::Colours::black.withAlpha(0.85f), halo, {0, 0}).drawForPath(g, line);
  const auto bounds = line.getBounds();
  g.setGradientFill(Paint::vertical(bounds, juce::Colours::white, Style::print));
  g.fillPath(line);
}

// A face is only its pointer: the editor draws the value arc beneath it, and the cap that shows
// through stays still while the face turns.
juce::Image face(int width, int height, juce::Point<float> centre, float inner, float outer, float lineWidth, int halo)
{
  auto image = Paint::canvas(width, height);
  juce::Graphics g(image);
  pointer(g, centre, inner, outer, lineWidth, halo);
  return image;
}

// The bevel between two radii: bright where it faces the light, dark on the far side.
void chamfer(juce::Graphics& g, juce::Point<float> centre, float inner, float outer, float strength)
{
  const juce::Rectangle<float> area(centre.x - outer, centre.y - outer, 2 * outer, 2 * outer);
  g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.55f * strength), area.getX(), area.getY(),
                                         juce::Colours::black.withAlpha(0.6f * strength), area.getRight(),
                                         area.getBottom(), false));
  g.fillPath(Paint::ring(centre, inner, outer));
}

void cap(juce::Image& image, juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour,
         float sheen, juce::int64 seed)
{
  g.setColour(colour);
  g.fillPath(Paint::disc(centre, radius));
  Paint::spunMetal(image, centre, radius, sheen, seed);
  // A soft reflection of the room's light across the upper half.
  const juce::Rectangle<float> area(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
  g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.10f), centre.x, area.getY(),
                                         juce::Colours::white.withAlpha(0.0f), centre.x, centre.y, false));
  g.fillPath(Paint::disc(centre, radius));
}
} // namespace

juce::Image KnobArtwork::bigBody(juce::Colour capColour)
{
  auto image = Paint::canvas(406, 409);
  juce::Graphics g(image);
  const auto c = bigBodyCentre;
  juce::DropShadow(juce::Colours::black.withAlpha(0.8f), 16, {0, 10})
    .drawForPath(g, Paint::disc(c, Style::bigSkirtRadius));

  Paint::knurl(g, c, Style::bigCapRadius + 5.0f, Style::bigSkirtRadius, 96, Style::knobBlack);
  chamfer(g, c, Style::bigSkirtRadius - 1.5f, Style::bigSkirtRadius, 0.8f);
  chamfer(g, c, Style::bigCapRadius, Style::bigCapRadius + 5.0f, 1.0f);
  cap(image, g, c, Style::bigCapRadius, capColour, 0.3f, 7);
  g.setColour(juce::Colours::black.withAlpha(0.7f));
  g.strokePath(Paint::disc(c, Style::bigCapRadius), juce::PathStrokeType(1.2f));
  return image;
}

juce::Image KnobArtwork::bigFace()
{
  return face(499, 500, bigFaceCentre, 118.0f, Style::bigSkirtRadius - 4.0f, 9.0f, 5);
}

juce::Image KnobArtwork::smallBody()
{
  auto image = Paint::canvas(57, 58);
  juce::Graphics g(image);
  const auto c = smallBodyCentre;
  const juce::Rectangle<float> rim(c.x - Style::smallRimOuter, c.y - Style::smallRimOuter, 2 * Style::smallRimOuter,
                                   2 * Style::smallRimOuter);
  g.setGradientFill(Paint::vertical(rim, juce::Colour(0xff8a8d93), juce::Colour(0xff24262a)));
  g.fillPath(Paint::disc(c, Style::smallRimOuter));
  const auto groove = Paint::disc(c, Style::smallGrooveOuter);
  g.setColour(Style::recess);
  g.fillPath(groove);
  Paint::innerShadow(g, groove, juce::Colours::black, 3, {0, 1});

  juce::DropShadow(juce::Colours::black.withAlpha(0.9f), 4, {0, 2}).drawForPath(g, Paint::disc(c, Style::smallKnobRadius));
  Paint::knurl(g, c, Style::smallCapRadius, Style::smallKnobRadius, 30, Style::knobBlack);
  chamfer(g, c, Style::smallKnobRadius - 0.8f, Style::smallKnobRadius, 0.8f);
  cap(image, g, c, Style::smallCapRadius, Style::knobBlack, 0.3f, 11);
  chamfer(g, c, Style::smallCapRadius - 1.0f, Style::smallCapRadius, 0.7f);
  return image;
}

juce::Image KnobArtwork::smallFace()
{
  return face(55, 55, smallFaceCentre, 4.0f, Style::smallKnobRadius - 1.0f, 2.6f, 2);
}
