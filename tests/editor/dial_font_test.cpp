#include <gtest/gtest.h>

#include <map>

#include "editor/DialFont.h"

namespace
{
DialFont::Face chooseFrom(const std::map<juce::String, juce::StringArray>& installed)
{
  juce::StringArray families;
  for (const auto& [family, styles] : installed)
    families.add(family);
  return DialFont::choose(families, [&installed](const juce::String& family) { return installed.at(family); });
}
} // namespace

TEST(DialFont, ImpactWhenInstalledElseTheClosestCondensedBoldFace)
{
  struct Case
  {
    const char* name;
    std::map<juce::String, juce::StringArray> installed;
    const char* family;
    const char* style;
  };
  const Case cases[] = {
    {"Impact present", {{"Impact", {"Regular"}}, {"Bebas Neue", {"Bold"}}}, "Impact", ""},
    {"an Impact-like display face", {{"DejaVu Sans", {"Bold", "Condensed Bold"}}, {"Bebas Neue", {"Book", "Bold", "Light"}}},
     "Bebas Neue", "Bold"},
    {"the closer of two", {{"Oswald", {"Regular", "Bold"}}, {"Anton", {"Regular"}}}, "Anton", "Regular"},
    {"a condensed bold style", {{"DejaVu Sans", {"Book", "Bold", "Condensed", "Condensed Bold", "Condensed Bold Oblique"}}},
     "DejaVu Sans", "Condensed Bold"},
    {"a narrow family", {{"Free Sans", {"Bold"}}, {"Some Narrow", {"Regular", "Bold", "Bold Italic"}}}, "Some Narrow",
     "Bold"},
    {"no condensed bold face: the fallback", {{"DejaVu Sans", {"Book", "Bold", "Condensed"}}}, "Impact", ""},
  };
  for (const auto& c : cases)
  {
    const auto face = chooseFrom(c.installed);
    EXPECT_EQ(face.family, c.family) << c.name;
    EXPECT_EQ(face.style, c.style) << c.name;
  }
}

// On this system (Bebas Neue comes with the build's packages) the title is never the default sans.
TEST(DialFont, TheInstalledFaceIsFoundInJucesFontList)
{
  const auto& face = DialFont::installedFace();
  EXPECT_TRUE(juce::Font::findAllTypefaceNames().contains(face.family)) << face.family;
  const auto font = DialFont::font(20.0f, 0.9f);
  EXPECT_EQ(font.getTypefaceName(), face.family);
  EXPECT_EQ(font.getHeight(), 20.0f);
  EXPECT_EQ(font.getHorizontalScale(), 0.9f);
}
