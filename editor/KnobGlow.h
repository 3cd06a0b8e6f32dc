#pragma once

#include <array>

#include <juce_graphics/juce_graphics.h>

// The soft glow outside a knob's value arc: rings of annular sectors that fade with the distance
// from the arc and, over a short taper angle, towards both ends of the arc.
struct KnobGlow
{
  struct Sector
  {
    float from;
    float to;
    float alpha;
  };

  float margin;      // between the knob's bounds and the arc's outer edge
  float innerWidth;  // the arc's bounds
  float innerHeight;
  float arcRadius;   // the arc's outer radius
  float extent;      // four and a half arc widths
  int rings;         // 5 .. 18
  float ringStep;
  float taper;       // angle over which each ring fades out at both ends
  float start;       // the arc's angles, clockwise from twelve o'clock
  float end;

  // innerProportion: the arc's inner radius over its outer radius (0.9 small knobs, 0.96 big).
  static KnobGlow measure(float width, float height, float startAngle, float sweep, float innerProportion);

  // The bounds of ring i (0 is next to the arc) and its inner radius as a proportion of its outer one.
  juce::Rectangle<float> ringBounds(int ring) const;
  float ringInnerProportion(int ring) const;
  float ringAlpha(int ring) const;

  // The nine sectors of one ring in drawing order: the middle at full alpha, then the quarters of
  // the two end tapers, from the ends inward.
  std::array<Sector, 9> sectors(float alpha) const;

  void paint(juce::Graphics& g, juce::Colour colour) const;
};
