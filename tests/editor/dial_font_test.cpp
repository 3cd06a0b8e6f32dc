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

namespace
{
juce::Path lettering(const juce::Font& font)
{
  juce::GlyphArrangement glyphs;
  glyphs.addLineOfText(font, "BOOST 62%", 0.0f, 0.0f);
  juce::Path path;
  glyphs.createPath(path);
  return path;
}
} // namespace

// On this system (Bebas Neue comes with the build's packages) the title is never the default sans:
// the chosen face is one JUCE lists, and JUCE draws the title in it. A family it cannot open, or a
// style left out on the way to the font, would draw other letters under the same name.
TEST(DialFont, TheInstalledFaceIsFoundInJucesFontList)
{
  const auto& face = DialFont::installedFace();
  EXPECT_TRUE(juce::Font::findAllTypefaceNames().contains(face.family)) << face.family;
  const auto styles = juce::Font::findAllTypefaceStyles(face.family);
  const auto style = face.style.isEmpty() ? styles[0] : face.style;
  EXPECT_TRUE(styles.contains(style)) << face.family << " " << style;

  const auto font = DialFont::font(20.0f, 0.9f);
  EXPECT_EQ(font.getTypefaceName(), face.family);
  EXPECT_EQ(font.getHeight(), 20.0f);
  EXPECT_EQ(font.getHorizontalScale(), 0.9f);
  // A family JUCE cannot open leaves the typeface nameless and its glyphs to the fallback.
  EXPECT_EQ(font.getTypefacePtr()->getName(), face.family);

  const auto drawn = lettering(font);
  ASSERT_FALSE(drawn.isEmpty());
  const auto in = [](const juce::String& family, const juce::String& styleName) {
    return juce::Font(family, styleName, 20.0f).withHorizontalScale(0.9f);
  };
  EXPECT_TRUE(drawn == lettering(in(face.family, style))) << face.family << " " << style;
  for (const auto& other : styles)
  {
    if (other == style)
      continue;
    EXPECT_FALSE(drawn == lettering(in(face.family, other))) << "drawn in " << other << ", not " << style;
  }
  const auto sans = juce::Font::getDefaultSansSerifFontName();
  EXPECT_FALSE(drawn == lettering(juce::Font(sans, 20.0f, juce::Font::plain).withHorizontalScale(0.9f)));
}
