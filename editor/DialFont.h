#pragma once

#include <functional>

#include <juce_graphics/juce_graphics.h>

// The boost knob's lettering: "Impact" where the system has it, otherwise the closest condensed
// bold face in the system's font list, so the title never falls back to a wide default sans.
namespace DialFont
{
struct Face
{
  juce::String family;
  juce::String style; // empty: plain
};

// The face chosen from a list of installed families and a way to ask a family's styles.
Face choose(const juce::StringArray& families, const std::function<juce::StringArray(const juce::String&)>& stylesOf);

// The face chosen from JUCE's font list, looked up once.
const Face& installedFace();

juce::Font font(float height, float horizontalScale);
} // namespace DialFont
