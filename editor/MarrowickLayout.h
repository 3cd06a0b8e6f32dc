#pragma once

#include <juce_graphics/juce_graphics.h>

// The pedal's fixed geometry in a 980 x 980 design space (the background image's pixels), the two
// knob colours, and the painting of the static artwork under the controls.
class MarrowickLayout
{
public:
  MarrowickLayout() = delete;

  static constexpr float designSize = 980.0f;

  static inline const juce::Rectangle<float> mainBody{287.0f, 309.5f, 406.0f, 409.0f};
  static inline const juce::Rectangle<float> mainControl{242.0f, 254.0f, 496.0f, 500.0f};
  static inline const juce::Rectangle<float> inputBody{315.0f, 96.0f, 57.0f, 58.0f};
  static inline const juce::Rectangle<float> outputBody{613.0f, 96.0f, 57.0f, 58.0f};
  static inline const juce::Rectangle<float> inputControl{316.0f, 97.0f, 55.0f, 55.0f};
  static inline const juce::Rectangle<float> outputControl{614.0f, 97.0f, 55.0f, 55.0f};
  static inline const juce::Rectangle<float> inputValue{309.0f, 151.0f, 69.0f, 30.0f};
  static inline const juce::Rectangle<float> outputValue{607.0f, 151.0f, 69.0f, 30.0f};
  static inline const juce::Rectangle<float> title{392.0f, 455.0f, 196.0f, 64.0f};
  static inline const juce::Rectangle<float> value{392.0f, 518.0f, 196.0f, 40.0f};
  static inline const juce::Rectangle<float> engage{438.0f, 745.0f, 105.0f, 66.0f};
  static inline const juce::Rectangle<float> inputMeter{300.5f, 114.0f, 4.0f, 34.5f};
  static inline const juce::Rectangle<float> outputMeter{677.5f, 114.0f, 4.0f, 34.5f};
  static inline const juce::Rectangle<float> inputClip{300.5f, 103.0f, 4.0f, 5.0f};
  static inline const juce::Rectangle<float> outputClip{677.5f, 103.0f, 4.0f, 5.0f};

  static inline const juce::Colour dialGlow{0xfff2f047};
  static inline const juce::Colour dialArc{0xfffbf3e3};

  // A design rectangle in a parent of the given pixel size: corners scaled in float, then x, y,
  // width and height each rounded to the nearest integer (halves to even).
  static juce::Rectangle<int> toPixels(juce::Rectangle<float> designRect, int width, int height);

  // The ellipse whose blurred shadow glows behind a small knob's body, and the blur's radius.
  static juce::Rectangle<float> glowEllipse(juce::Rectangle<float> body, int width, int height);
  static int glowRadius(int width);

  static void paintArtwork(juce::Graphics& g, int width, int height);
};
