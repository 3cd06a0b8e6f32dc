/*
 * Loads each artwork typeface from a fixed font file path once, then builds fonts of the requested
 * height from it.
 */
#include "ArtworkFonts.h"

#include <stdexcept>

namespace
{
// Throws instead of falling back to another font when the file is absent, empty or unreadable as a
// typeface.
juce::Typeface::Ptr loadTypeface(const char* path, const char* package)
{
  juce::MemoryBlock data;
  if (!juce::File(path).loadFileAsData(data) || data.getSize() == 0)
    throw std::runtime_error(std::string("missing font ") + path + " (install the Debian package " + package + ")");
  auto typeface = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
  if (typeface == nullptr)
    throw std::runtime_error(std::string("unreadable font ") + path);
  return typeface;
}

juce::Font fontOf(const juce::Typeface::Ptr& typeface, float height)
{
  juce::Font font(typeface);
  font.setHeight(height);
  return font;
}
} // namespace

juce::Font ArtworkFonts::display(float height)
{
  // If loading throws, the static stays uninitialised and the next call tries again.
  static const auto typeface = loadTypeface("/usr/share/fonts/opentype/bebas-neue/BebasNeue-Bold.otf", "fonts-bebas-neue");
  return fontOf(typeface, height);
}

juce::Font ArtworkFonts::small(float height)
{
  static const auto typeface =
    loadTypeface("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf", "fonts-dejavu-core");
  return fontOf(typeface, height);
}
