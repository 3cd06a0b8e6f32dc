#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "editor/MarrowickLayout.h"
#include "processor/Parameters.h"
#include "processor/processor_harness.h"
#include "support/editor_harness.h"
#include "support/painted_artwork.h"

// Paints the pedal as the editor shows it (artwork, knobs turned to values with their arcs,
// footswitch, size button, meters and labels) at the three editor sizes, checks that the artwork
// leaves dark places where the editor draws white text and cream arcs, and writes the pictures to
// look at: $TESSIVANE_ARTWORK_PREVIEW, or tessivane-artwork in the temporary folder.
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
} // namespace

TEST(ArtworkComposite, WritesThePedalAtEveryEditorSize)
{
  const auto folder = previewFolder();
  ASSERT_TRUE(folder.createDirectory());
  for (const auto size : {980, 735, 490})
  {
    const auto file = folder.getChildFile("composite-" + juce::String(size) + ".png");
    file.deleteFile();
    const auto image = composite(size);
    {
      juce::FileOutputStream out(file);
      ASSERT_TRUE(out.openedOk());
      ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    const auto back = juce::ImageFileFormat::loadFrom(file);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.getWidth(), size);
    std::cout << "[ preview  ] " << file.getFullPathName() << "\n";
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
