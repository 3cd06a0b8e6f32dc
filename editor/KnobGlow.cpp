/*
 * Computes a knob glow's geometry from the knob's size and arc, then paints it ring by ring
 * outward from the arc. Each ring is split into sectors whose alpha falls with the ring's index
 * and towards both ends of the arc.
 */
#include "editor/KnobGlow.h"

#include <cmath>

KnobGlow KnobGlow::measure(float width, float height, float startAngle, float sweep, float innerProportion)
{
  KnobGlow glow{};
  glow.margin = 0.093f * width;
  glow.innerWidth = juce::jmax(width - 2.0f * glow.margin, 0.0f);
  glow.innerHeight = juce::jmax(height - 2.0f * glow.margin, 0.0f);
  glow.arcRadius = 0.5f * glow.innerWidth;
  // For a width of 100 and an inner proportion of 0.96, the margin is 9.3, the arc radius 40.7,
  // the extent 7.33, the ring count 6 and the ring step 1.22.
  glow.extent = (1.0f - innerProportion) * glow.arcRadius * 4.5f;
  glow.rings = juce::jmin(juce::roundToInt(glow.extent / 1.2f), 18);
  // Counts of 0 to 5 become 5, so ringAlpha never divides by zero.
  if (glow.rings < 6)
    glow.rings = 5;
  glow.ringStep = glow.extent / static_cast<float>(glow.rings);
  // Each taper is at most 45% of the sweep, so the two tapers never overlap and the middle sector
  // is never inverted.
  glow.taper = juce::jmin(0.45f * sweep, 0.14f);
  glow.start = startAngle;
  glow.end = startAngle + sweep;
  return glow;
}

juce::Rectangle<float> KnobGlow::ringBounds(int ring) const
{
  const auto d = static_cast<float>(ring + 1) * ringStep;
  return {margin - d, margin - d, juce::jmax(innerWidth + 2.0f * d, 0.0f), juce::jmax(innerHeight + 2.0f * d, 0.0f)};
}

float KnobGlow::ringInnerProportion(int ring) const
{
  const auto d = static_cast<float>(ring + 1) * ringStep;
  // A ring's inner edge is the previous ring's outer edge, so the rings tile without gaps from
  // arcRadius outward.
  return (static_cast<float>(ring) * ringStep + arcRadius) / (d + arcRadius);
}

float KnobGlow::ringAlpha(int ring) const
{
  // The outermost ring gets 0.
  return std::pow(1.0f - static_cast<float>(ring + 1) / static_cast<float>(rings), 1.5f) * 0.6f;
}

std::array<KnobGlow::Sector, 9> KnobGlow::sectors(float a) const
{
  const auto S = start;
  const auto E = end;
  const auto G = taper;
  return {{
    {S + G, E - G, a},
    {S, S + 0.25f * G, 0.125f * a},
    {E - 0.25f * G, E, 0.125f * a},
    {S + 0.25f * G, S + 0.5f * G, 0.375f * a},
    {E - 0.5f * G, E - 0.25f * G, 0.375f * a},
    {S + 0.5f * G, S + 0.75f * G, 0.625f * a},
    {E - 0.75f * G, E - 0.5f * G, 0.625f * a},
    {S + 0.75f * G, S + G, 0.875f * a},
    {E - G, E - 0.75f * G, 0.875f * a},
  }};
}

void KnobGlow::paint(juce::Graphics& g, juce::Colour colour) const
{
  for (int ring = 0; ring < rings; ++ring)
  {
    const auto bounds = ringBounds(ring);
    const auto inner = ringInnerProportion(ring);
    for (const auto& sector : sectors(ringAlpha(ring)))
    {
      // This skips the outermost ring's zero alpha and any empty angle range.
      if (sector.alpha <= 0.001f || !(sector.from < sector.to))
        continue;
      juce::Path path;
      path.addPieSegment(bounds, sector.from, sector.to, inner);
      g.setColour(colour.withAlpha(sector.alpha));
      g.fillPath(path);
    }
  }
}
