#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

#include "BinaryData.h"
#include "editor/MarrowickLayout.h"
#include "processor/Parameters.h"
#include "processor/processor_harness.h"
#include "support/editor_harness.h"
#include "support/painted_artwork.h"

// Paints the pedal as the editor shows it (artwork, knobs turned to values with their arcs,
// footswitch, size button, meters and labels) at the three editor sizes, checks that each is the
// pedal at that size and that the artwork leaves dark places where the editor draws white text and
// cream arcs, and writes the pictures to look at: $TESSIVANE_ARTWORK_PREVIEW, or
// tessivane-artwork in the temporary folder.
namespace
{
using Layout = MarrowickLayout;
constexpr float startAngle = -2.356194490192345f;
constexpr float sweepAngle = 4.71238898038469f;

juce::Image composite(int size)
{
  EqAudioProcessor p;
  p.editorScale = size / 980.0;
  setParameter(p, ParameterIds::boost, 62.0f);
  setParameter(p, ParameterIds::outputGain, -12.0f);
  auto editor = openEditor(p);
  editor->inputMeter.level = -12.0f;
  editor->outputMeter.level = 2.0f;
  editor->outputClip.latched = true;
  return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
}

juce::File previewFolder()
{
  const auto chosen = juce::SystemStats::getEnvironmentVariable("TESSIVANE_ARTWORK_PREVIEW", {});
  return chosen.isNotEmpty() ? juce::File(chosen)
                             : juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tessivane-artwork");
}

// Mean brightness (0..1) of a design rectangle in an image of any editor size.
float brightness(const juce::Image& image, juce::Rectangle<float> design)
{
  const auto area = Layout::toPixels(design, image.getWidth(), image.getHeight());
  float sum = 0.0f;
  for (int y = area.getY(); y < area.getBottom(); ++y)
    for (int x = area.getX(); x < area.getRight(); ++x)
      sum += image.getPixelAt(x, y).getPerceivedBrightness();
  return sum / static_cast<float>(juce::jmax(1, area.getWidth() * area.getHeight()));
}

juce::Colour meanColour(const juce::Image& image, juce::Rectangle<int> area)
{
  double red = 0.0, green = 0.0, blue = 0.0;
  for (int y = area.getY(); y < area.getBottom(); ++y)
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
      const auto c = image.getPixelAt(x, y);
      red += c.getRed();
      green += c.getGreen();
      blue += c.getBlue();
    }
  const auto n = static_cast<double>(juce::jmax(1, area.getWidth() * area.getHeight()));
  return juce::Colour(static_cast<juce::uint8>(red / n), static_cast<juce::uint8>(green / n),
                      static_cast<juce::uint8>(blue / n));
}

int channelDistance(juce::Colour a, juce::Colour b)
{
  return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                   std::abs(a.getBlue() - b.getBlue())});
}

// Design points where the editor draws over the background: bodies, controls with their glows,
// labels, meters and the size button.
bool underAControl(juce::Point<float> p)
{
  const juce::Rectangle<float> covered[] = {
    Layout::mainControl, Layout::inputBody.expanded(20.0f), Layout::outputBody.expanded(20.0f),
    Layout::inputValue,  Layout::outputValue,              Layout::engage,
    Layout::inputMeter,  Layout::outputMeter,              Layout::inputClip,
    Layout::outputClip,  {914.0f, 921.5f, 56.0f, 55.0f}};
  return std::any_of(std::begin(covered), std::end(covered), [p](const auto& r) { return r.contains(p); });
}

juce::Point<int> onKnob(juce::Rectangle<float> control, float radius, double angle)
{
  return control.getCentre().getPointOnCircumference(radius, static_cast<float>(angle)).toInt();
}
} // namespace

// At 100 % the background shows through unchanged wherever no control sits, and the footswitch and
// the knobs show their images and values in their places. At 75 % and 50 % every patch of the
// picture has the colour of the same patch at 100 %: nothing stays at its full-size place or size.
TEST(ArtworkComposite, WritesThePedalAtEveryEditorSize)
{
  const auto folder = previewFolder();
  ASSERT_TRUE(folder.createDirectory());
  std::map<int, juce::Image> painted;
  for (const auto size : {980, 735, 490})
  {
    const auto file = folder.getChildFile("composite-" + juce::String(size) + ".png");
    file.deleteFile();
    const auto image = composite(size);
    ASSERT_EQ(image.getWidth(), size);
    ASSERT_EQ(image.getHeight(), size);
    {
      juce::FileOutputStream out(file);
      ASSERT_TRUE(out.openedOk());
      ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    const auto back = juce::ImageFileFormat::loadFrom(file);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.getWidth(), size);
    EXPECT_EQ(back.getHeight(), size);
    int changed = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        changed += back.getPixelAt(x, y) != image.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(changed, 0) << size << ": the preview is not the picture painted";
    std::cout << "[ preview  ] " << file.getFullPathName() << "\n";
    painted[size] = image;
  }

  const auto& full = painted[980];
  const auto background = juce::ImageCache::getFromMemory(BinaryData::background_png, BinaryData::background_pngSize);
  ASSERT_EQ(background.getWidth(), 980);
  for (int y = 5; y < 980; y += 10)
    for (int x = 5; x < 980; x += 10)
    {
      if (underAControl({static_cast<float>(x), static_cast<float>(y)}))
        continue;
      ASSERT_EQ(full.getPixelAt(x, y), background.getPixelAt(x, y)) << x << ", " << y;
    }

  // The engaged footswitch's image over the background, pixel for pixel.
  const auto footswitch = juce::ImageCache::getFromMemory(BinaryData::buttonbypassoff_png,
                                                          BinaryData::buttonbypassoff_pngSize);
  const auto engage = Layout::engage.toNearestInt();
  ASSERT_EQ(footswitch.getBounds(), engage.withZeroOrigin());
  int offFootswitch = 0;
  for (int y = 0; y < engage.getHeight(); ++y)
    for (int x = 0; x < engage.getWidth(); ++x)
    {
      const auto at = engage.getPosition() + juce::Point<int>(x, y);
      const auto expected = background.getPixelAt(at.x, at.y).overlaidWith(footswitch.getPixelAt(x, y));
      offFootswitch += channelDistance(full.getPixelAt(at.x, at.y), expected) > 1 ? 1 : 0;
    }
  EXPECT_EQ(offFootswitch, 0) << "pixels of the footswitch that are not its engaged image";

  // Boost 62 % and output -12 dB (a fifth of its range): each arc runs to its value and stops.
  struct Arc
  {
    juce::Rectangle<float> control;
    float inner;
    double proportion;
  };
  for (const auto& arc : {Arc{Layout::mainControl, 0.96f, 0.62}, Arc{Layout::outputControl, 0.9f, 0.2}})
  {
    const auto radius = 0.5f * (1.0f - 2.0f * 0.093f) * arc.control.getWidth() * 0.5f * (1.0f + arc.inner);
    const auto lit = onKnob(arc.control, radius, startAngle + 0.5 * arc.proportion * sweepAngle);
    const auto past = onKnob(arc.control, radius, startAngle + (arc.proportion + 0.15) * sweepAngle);
    EXPECT_LE(channelDistance(full.getPixelAt(lit.x, lit.y), Layout::dialArc), 24) << arc.control.toString();
    EXPECT_GT(channelDistance(full.getPixelAt(past.x, past.y), Layout::dialArc), 100) << arc.control.toString();
  }

  // Patches of 20 design units, mapped to each size: their mean colours match the full-size
  // picture's but for the blur of scaling.
  for (const auto size : {735, 490})
  {
    const auto& image = painted[size];
    int worst = 0;
    juce::Rectangle<float> worstPatch;
    for (float y = 0.0f; y < 980.0f; y += 20.0f)
      for (float x = 0.0f; x < 980.0f; x += 20.0f)
      {
        const juce::Rectangle<float> patch(x, y, 20.0f, 20.0f);
        const auto distance =
          channelDistance(meanColour(image, Layout::toPixels(patch, size, size)), meanColour(full, patch.toNearestInt()));
        if (distance > worst)
        {
          worst = distance;
          worstPatch = patch;
        }
      }
    EXPECT_LE(worst, 32) << size << ": the patch at " << worstPatch.toString() << " (design units)";
  }
}

// White text needs a dark ground: the value windows under the small knobs and the boost knob's
// cap under the title and value.
TEST(ArtworkComposite, LabelsSitOnDarkPlaces)
{
  for (const auto size : {980, 735, 490})
  {
    const auto image = paintedArtwork(size);
    for (const auto& label : {Layout::inputValue, Layout::outputValue})
      EXPECT_LT(brightness(image, label.reduced(12.0f, 8.0f)), 0.12f) << size;
    for (const auto& label : {Layout::title, Layout::value})
      EXPECT_LT(brightness(image, label.reduced(30.0f, 8.0f)), 0.25f) << size;
  }
}

// The cream value arcs are drawn in a dark groove around each knob, so they read at every value.
TEST(ArtworkComposite, ArcsRunInDarkGrooves)
{
  struct Knob
  {
    juce::Rectangle<float> control;
    float inner;
  };
  const auto image = paintedArtwork(980);
  for (const auto& knob : {Knob{Layout::mainControl, 0.96f}, Knob{Layout::inputControl, 0.9f},
                           Knob{Layout::outputControl, 0.9f}})
  {
    const auto centre = knob.control.getCentre();
    const auto outer = 0.5f * (knob.control.getWidth() - 2.0f * 0.093f * knob.control.getWidth());
    const auto mid = 0.5f * (1.0f + knob.inner) * outer;
    for (int i = 0; i <= 12; ++i)
    {
      const auto p = centre.getPointOnCircumference(mid, startAngle + sweepAngle * static_cast<float>(i) / 12.0f);
      EXPECT_LT(image.getPixelAt(juce::roundToInt(p.x), juce::roundToInt(p.y)).getPerceivedBrightness(), 0.15f)
        << p.toString();
    }
  }
}
