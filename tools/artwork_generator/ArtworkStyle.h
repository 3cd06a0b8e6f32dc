#pragma once

#include <juce_graphics/juce_graphics.h>

#include "editor/MarrowickLayout.h"

// The pedal's colours and the geometry that the background and the knob images share.
namespace Style
{
inline const juce::Colour backdrop{0xff0b0c0e};
inline const juce::Colour paintLight{0xff2a3a52};
inline const juce::Colour paintDark{0xff111824};
inline const juce::Colour paintEdge{0xff0a0f17};
inline const juce::Colour print{0xffeee5d0};
inline const juce::Colour gold{0xffcfa85e};
inline const juce::Colour recess{0xff060709};
inline const juce::Colour knobBlack{0xff1b1c1f};
inline const juce::Colour chromeLight{0xffe4e6ea};
inline const juce::Colour chromeDark{0xff45484e};
inline const juce::Colour ledAmber{0xffffb13a};

// Big knob, in design units around the centre of its control rectangle.
inline const juce::Point<float> bigCentre{490.0f, 504.0f};
constexpr float bigSkirtRadius = 184.0f;
constexpr float bigCapRadius = 150.0f;
constexpr float bigGrooveInner = 187.0f;
constexpr float bigGrooveOuter = 210.0f;

// Small knobs.
// The editor's glow behind them shows only outside the body, from a radius of about 23.5.
constexpr float smallKnobRadius = 18.0f;
constexpr float smallCapRadius = 13.5f;
constexpr float smallGrooveOuter = 22.8f;
constexpr float smallRimOuter = 23.8f;

// The knobs sweep 270 degrees, clockwise from twelve o'clock.
constexpr float sweepStart = -0.75f * juce::MathConstants<float>::pi;
constexpr float sweepEnd = 0.75f * juce::MathConstants<float>::pi;
} // namespace Style
