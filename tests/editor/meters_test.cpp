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

double nowMs()
{
  return juce::Time::getMillisecondCounterHiRes();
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
  // The release that reading started, and one whose light is gone before it is due.
  auto gone = std::make_unique<Gui::clipIndicator>();
  gone->setClip(0.0f);
  gone.reset();
  const auto reading = nowMs();
  while (light.latched && nowMs() - reading < 9000.0)
    runMessageLoop(10);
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

// A single reading at t keeps the light lit until t + 5 s, not a moment less, and it turns black
// after that (the upper bound leaves room for a busy machine).
TEST(Meters, ClipLightReleasesFiveSecondsAfterASingleReading)
{
  Gui::clipIndicator light;
  light.setBounds(0, 0, 4, 5);
  const auto reading = nowMs();
  light.setClip(0.5f);
  double darkAfter = -1.0;
  while (nowMs() - reading < 9000.0 && darkAfter < 0.0)
  {
    runMessageLoop(5);
    if (!light.latched)
      darkAfter = nowMs() - reading;
  }
  EXPECT_GE(darkAfter, 5000.0);
  EXPECT_LT(darkAfter, 7000.0);
}

// Fed every 10 ms, as the editor feeds it: while the readings stay at 0 dB (for 12 s) the light is
// lit at every tick after the first reading, sampled just before the next reading; once they fall
// below 0 dB it turns black 5 s after the last reading at 0 dB, not sooner.
TEST(Meters, ClipLightStaysLitWhileTheLevelClipsAndFiveSecondsAfter)
{
  Gui::clipIndicator light;
  light.setBounds(0, 0, 4, 5);
  const auto start = nowMs();
  double lastClip = start;
  int ticks = 0;
  int darkTicks = 0;
  while (lastClip - start < 12000.0)
  {
    if (ticks > 0 && !light.latched)
      ++darkTicks;
    lastClip = nowMs();
    light.setClip(0.0f);
    ++ticks;
    runMessageLoop(10);
  }
  EXPECT_EQ(darkTicks, 0) << "of " << ticks << " ticks";
  EXPECT_GT(ticks, 200);

  double darkAfter = -1.0;
  while (nowMs() - lastClip < 9000.0 && darkAfter < 0.0)
  {
    light.setClip(-0.01f);
    runMessageLoop(10);
    if (!light.latched)
      darkAfter = nowMs() - lastClip;
  }
  EXPECT_GE(darkAfter, 5000.0);
  EXPECT_LT(darkAfter, 7000.0);
}
