#include <gtest/gtest.h>

#include <memory>

#include "editor/ClipIndicator.h"
#include "editor/HorizontalMeter.h"
#include "support/editor_harness.h"
#include "support/synthetic_mouse.h"

namespace
{
// The bar's height in pixels as painted: the summed brightness of one column.
float paintedBar(Gui::HorizontalMeter& meter)
{
  juce::Image image(juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true, juce::SoftwareImageType());
  {
    juce::Graphics g(image);
    meter.paint(g);
  }
  float height = 0.0f;
  for (int y = 0; y < image.getHeight(); ++y)
  {
    const auto pixel = image.getPixelAt(1, y);
    EXPECT_EQ(pixel.getAlpha(), 255) << "the field is filled black";
    height += pixel.getPerceivedBrightness();
  }
  return height;
}

juce::Colour paintedLight(Gui::clipIndicator& light)
{
  juce::Image image(juce::Image::ARGB, light.getWidth(), light.getHeight(), true, juce::SoftwareImageType());
  juce::Graphics g(image);
  light.paint(g);
  return image.getPixelAt(1, 1);
}
} // namespace

TEST(Meters, BarHeightOnA34PixelMeter)
{
  const std::pair<float, float> cases[] = {
    {-100.0f, 0.0f}, {-60.0f, 0.0f}, {-27.0f, 17.0f}, {0.0f, 34.0f * 60.0f / 66.0f}, {6.0f, 34.0f}, {20.0f, 34.0f}};
  Gui::HorizontalMeter meter;
  meter.setBounds(0, 0, 4, 34);
  EXPECT_EQ(meter.level, -60.0f);
  for (const auto& [level, bar] : cases)
  {
    meter.level = level;
    EXPECT_NEAR(paintedBar(meter), bar, 0.02f) << level;
  }
}

TEST(Meters, ClipLightLatchesAtZeroDecibelsAndClearsOnClick)
{
  Gui::clipIndicator light;
  light.setBounds(0, 0, 4, 5);
  EXPECT_FALSE(light.latched);
  EXPECT_EQ(paintedLight(light), juce::Colours::black);
  for (const auto level : {-0.01f, -60.0f, -100.0f})
  {
    light.setClip(level);
    EXPECT_FALSE(light.latched) << level;
  }
  // A click on an unlit light changes nothing.
  syntheticmouse::click(light, {2, 2});
  EXPECT_FALSE(light.latched);
  light.setClip(0.0f);
  EXPECT_TRUE(light.latched);
  EXPECT_EQ(paintedLight(light), juce::Colours::red);
  light.setClip(-20.0f);
  EXPECT_TRUE(light.latched) << "a lower reading leaves the light latched";
  syntheticmouse::click(light, {2, 2});
  EXPECT_FALSE(light.latched);
  EXPECT_EQ(paintedLight(light), juce::Colours::black);
  light.setClip(3.0f);
  EXPECT_TRUE(light.latched);
  // The releases those two readings scheduled: one light outlives them, one does not.
  auto gone = std::make_unique<Gui::clipIndicator>();
  gone->setClip(0.0f);
  gone.reset();
  runMessageLoop(Gui::clipIndicator::releaseDelayMs + 300);
  EXPECT_FALSE(light.latched);
}

// A light never taller than 20 pixels.
TEST(Meters, ClipLightPaintsAtMostTwentyPixels)
{
  Gui::clipIndicator light;
  light.setBounds(0, 0, 4, 30);
  light.latched = true;
  juce::Image image(juce::Image::ARGB, 4, 30, true, juce::SoftwareImageType());
  {
    juce::Graphics g(image);
    light.paint(g);
  }
  EXPECT_EQ(image.getPixelAt(1, 19), juce::Colours::red);
  EXPECT_EQ(image.getPixelAt(1, 20).getAlpha(), 0);
}

// A light latched at t stays lit until t + 5 s and turns black then. JUCE's timer thread counts a
// new timer's first period from its own last wake-up, up to 100 ms earlier.
TEST(Meters, ClipLightReleasesFiveSecondsAfterTheReading)
{
  Gui::clipIndicator light;
  light.setBounds(0, 0, 4, 5);
  const auto start = juce::Time::getMillisecondCounter();
  light.setClip(0.5f);
  runMessageLoop(Gui::clipIndicator::releaseDelayMs - 400);
  EXPECT_TRUE(light.latched);
  while (light.latched && juce::Time::getMillisecondCounter() - start < 8000)
    runMessageLoop(5);
  const auto elapsed = juce::Time::getMillisecondCounter() - start;
  EXPECT_FALSE(light.latched);
  EXPECT_GE(elapsed, static_cast<juce::uint32>(Gui::clipIndicator::releaseDelayMs - 150));
  EXPECT_LT(elapsed, static_cast<juce::uint32>(Gui::clipIndicator::releaseDelayMs + 500));
}
