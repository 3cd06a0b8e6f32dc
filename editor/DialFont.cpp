/*
 * Picks the typeface for the boost knob's lettering and builds fonts from it. choose tries Impact
 * itself, then the listed look-alike families in their boldest upright style, then any family with
 * a condensed bold cut, ranking styles with weightRank. installedFace runs choose over JUCE's font
 * lists once and keeps the result, and font sizes that face.
 */
#include "editor/DialFont.h"

namespace
{
// Heavy, narrow grotesques and display faces drawn in Impact's spirit, the closest first.
const char* const impactLikeFamilies[] = {"Impact",      "Haettenschweiler", "Anton",          "League Gothic",
                                          "Bebas Neue",  "Oswald",           "Fjalla One",     "Archivo Narrow",
                                          "Roboto Condensed", "Liberation Sans Narrow", "Nimbus Sans Narrow"};

bool mentionsAny(const juce::String& text, std::initializer_list<const char*> words)
{
  for (const auto* word : words)
    if (text.containsIgnoreCase(word))
      return true;
  return false;
}

// Italic or oblique styles rank -1 and are never picked. Black is tested before Bold because
// "ExtraBold" contains "Bold", and SemiBold before Bold for the same reason. Unnamed weights such
// as "Light" rank 0.
int weightRank(const juce::String& style)
{
  if (mentionsAny(style, {"Italic", "Oblique"}))
    return -1;
  if (mentionsAny(style, {"Black", "Heavy", "ExtraBold", "Extra Bold"}))
    return 4;
  if (style.containsIgnoreCase("SemiBold") || style.containsIgnoreCase("Semi Bold"))
    return 2;
  if (style.containsIgnoreCase("Bold"))
    return 3;
  if (mentionsAny(style, {"Regular", "Book", "Normal", "Medium"}) || style.isEmpty())
    return 1;
  return 0;
}

// The boldest upright style of a family; empty when it has none.
juce::String boldestStyle(const juce::StringArray& styles, bool condensedOnly)
{
  juce::String best;
  // Starting at -1 with a strict comparison, the first style of the highest rank wins, and a
  // family with only italic styles yields empty.
  int bestRank = -1;
  for (const auto& style : styles)
  {
    if (condensedOnly && !mentionsAny(style, {"Condensed", "Narrow", "Compressed"}))
      continue;
    const auto rank = weightRank(style);
    if (rank > bestRank)
    {
      best = style;
      bestRank = rank;
    }
  }
  return bestRank < 0 ? juce::String() : best;
}
} // namespace

DialFont::Face DialFont::choose(const juce::StringArray& families,
                                const std::function<juce::StringArray(const juce::String&)>& stylesOf)
{
  if (families.contains("Impact"))
    return {"Impact", {}};
  for (const auto* name : impactLikeFamilies)
    if (families.contains(name))
      if (const auto style = boldestStyle(stylesOf(name), false); style.isNotEmpty())
        return {name, style};

  // Any other family with a condensed bold cut, in the family name or in the style name.
  for (const auto& family : families)
  {
    const auto condensedFamily = mentionsAny(family, {"Condensed", "Narrow", "Compressed"});
    // When the family name is not condensed, only styles named condensed count, and rank 3 or more
    // requires Bold or heavier.
    const auto style = boldestStyle(stylesOf(family), !condensedFamily);
    if (style.isNotEmpty() && weightRank(style) >= 3)
      return {family, style};
  }
  // Nothing close: JUCE's fallback, as for a missing face.
  return {"Impact", {}};
}

const DialFont::Face& DialFont::installedFace()
{
  // As a function-local static, this is built on the first call only; fonts installed later are
  // not seen.
  static const Face face = choose(juce::Font::findAllTypefaceNames(),
                                  [](const juce::String& family) { return juce::Font::findAllTypefaceStyles(family); });
  return face;
}

juce::Font DialFont::font(float height, float horizontalScale)
{
  const auto& face = installedFace();
  const auto base = face.style.isEmpty() ? juce::Font(face.family, 10.0f, juce::Font::plain)
                                         : juce::Font(face.family, face.style, 10.0f);
  return base.withHeight(height).withHorizontalScale(horizontalScale);
}
