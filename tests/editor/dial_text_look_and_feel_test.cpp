/*
 * Paints a label through DialTextLookAndFeel into an offscreen image and sorts every opaque pixel
 * by brightness into a box for the text and a box for the shadow. The tests then read the text's
 * centre and bottom and the shadow's bottom to check how the look-and-feel places the glyphs from
 * the label's "baseline" and "shadowDistance" properties, and what it falls back to without them.
 * Each test detaches the look-and-feel from the label before both go out of scope.
 */
#include <gtest/gtest.h>

#include "editor/DialFont.h"
#include "editor/DialTextLookAndFeel.h"

namespace
{
struct InkBounds
{
  juce::Rectangle<int> white; // the text
  juce::Rectangle<int> dark;  // the shadow where the text does not cover it
};

InkBounds paintedInk(juce::Label& label)
{
  // Cleared to transparent, so any pixel at half alpha or more is ink the label painted.
  juce::Image image(juce::Image::ARGB, label.getWidth(), label.getHeight(), true, juce::SoftwareImageType());
  {
    juce::Graphics g(image);
    label.getLookAndFeel().drawLabel(g, label);
  }
  InkBounds ink;
  for (int y = 0; y < image.getHeight(); ++y)
    for (int x = 0; x < image.getWidth(); ++x)
    {
      const auto p = image.getPixelAt(x, y);
      if (p.getAlpha() < 128)
        continue;
      // Brightness above 0.5 counts as text, anything darker as shadow; the first hit starts a 1x1
      // box and later hits grow it by union.
      auto& bounds = p.getPerceivedBrightness() > 0.5f ? ink.white : ink.dark;
      bounds = bounds.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : bounds.getUnion({x, y, 1, 1});
    }
  return ink;
}
} // namespace

TEST(DialTextLookAndFeel, CentresTheTextOnItsBaselineOverAShadow)
{
  DialTextLookAndFeel lookAndFeel;
  juce::Label label;
  label.setLookAndFeel(&lookAndFeel);
  label.setBounds(0, 0, 196, 64);
  label.setFont(DialFont::font(47.3f, 0.9f));
  label.setJustificationType(juce::Justification::left); // not used: the glyphs are centred
  label.setText("BOOST", juce::dontSendNotification);
  label.getProperties().set("baseline", 52.2);
  label.getProperties().set("shadowDistance", 4.0);

  const auto ink = paintedInk(label);
  ASSERT_FALSE(ink.white.isEmpty());
  // The label is 196 wide, so centred glyphs have their centre near x 98, whatever the left
  // justification asks.
  EXPECT_NEAR(ink.white.getCentreX(), 98, 2);
  EXPECT_NEAR(ink.white.getBottom(), 53, 2) << "capitals stand on the baseline";
  ASSERT_FALSE(ink.dark.isEmpty());
  EXPECT_NEAR(ink.dark.getBottom(), ink.white.getBottom() + 4, 1) << "the shadow lies 4 pixels lower";

  // No shadow distance: no shadow; no baseline: 0.8 of the height.
  label.getProperties().remove("shadowDistance");
  label.getProperties().remove("baseline");
  const auto plain = paintedInk(label);
  EXPECT_TRUE(plain.dark.isEmpty());
  // 0.8 of 64 is 51.2, which rounds to 51.
  EXPECT_NEAR(plain.white.getBottom(), juce::roundToInt(0.8 * 64), 2);
  label.setLookAndFeel(nullptr);
}

TEST(DialTextLookAndFeel, EmptyTextDrawsNothing)
{
  DialTextLookAndFeel lookAndFeel;
  juce::Label label;
  label.setLookAndFeel(&lookAndFeel);
  label.setBounds(0, 0, 100, 40);
  label.getProperties().set("shadowDistance", 4.0);
  const auto ink = paintedInk(label);
  EXPECT_TRUE(ink.white.isEmpty());
  EXPECT_TRUE(ink.dark.isEmpty());
  label.setLookAndFeel(nullptr);
}
