#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "BinaryData.h"
#include "editor/MarrowickLayout.h"
#include "support/painted_artwork.h"

// Paints the pedal as the editor will show it (artwork, knob faces turned to a value with their
// arcs, footswitch, size button, meters and labels) at the three editor sizes, checks that the
// artwork leaves dark places where the editor draws white text and cream arcs, and writes the
// pictures to look at: $TESSIVANE_ARTWORK_PREVIEW, or tessivane-artwork in the temporary folder.
namespace
{
using Layout = MarrowickLayout;
constexpr float startAngle = -2.356194490192345f;
constexpr float sweepAngle = 4.71238898038469f;

juce::Image decode(const void* data, int size)
{
  return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}

// A knob as the rotary control draws it: a fading glow outside a cream arc, the face on top.
void drawKnob(juce::Graphics& g, const juce::Image& face, juce::Rectangle<int> bounds, float proportion, bool small)
{
  const auto w = static_cast<float>(bounds.getWidth());
  const auto h = static_cast<float>(bounds.getHeight());
  const auto m = 0.093f * w;
  const juce::Rectangle<float> arcArea(bounds.getX() + m, bounds.getY() + m, w - 2 * m, h - 2 * m);
  const auto inner = small ? 0.9f : 0.96f;
  const auto end = startAngle + sweepAngle * proportion;
  const auto radius = 0.5f * arcArea.getWidth();
  const auto extent = (1.0f - inner) * radius * 4.5f;
  constexpr int rings = 12;
  for (int i = 0; i < rings; ++i)
  {
    const auto step = extent / rings;
    const auto d = (i + 1) * step;
    juce::Path ring;
    ring.addPieSegment(arcArea.expanded(d), startAngle, end, (i * step + radius) / (d + radius));
    g.setColour(Layout::dialGlow.withAlpha(0.6f * std::pow(1.0f - (i + 1.0f) / rings, 1.5f)));
    g.fillPath(ring);
  }
  juce::Path arc;
  arc.addPieSegment(arcArea, startAngle, end, inner);
  g.setColour(Layout::dialArc);
  g.fillPath(arc);
  g.drawImageTransformed(face, juce::AffineTransform::scale(w / face.getWidth(), h / face.getHeight())
                                 .rotated(end, 0.5f * w, 0.5f * h)
                                 .translated(bounds.getPosition().toFloat()));
}

void drawMeter(juce::Graphics& g, juce::Rectangle<int> meter, juce::Rectangle<int> clip, float levelDb, bool clipped)
{
  g.setColour(juce::Colours::black);
  g.fillRect(meter);
  const auto bar = juce::jmin(static_cast<float>(meter.getHeight()), (levelDb + 60.0f) * meter.getHeight() / 66.0f);
  g.setColour(juce::Colours::white);
  g.fillRect(meter.toFloat().withTop(meter.getBottom() - bar));
  g.setColour(clipped ? juce::Colours::red : juce::Colours::black);
  g.fillRect(clip);
}

juce::Image composite(int size)
{
  juce::Image image(juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
  juce::Graphics g(image);
  const auto at = [size](juce::Rectangle<float> r) { return Layout::toPixels(r, size, size); };
  const auto sx = static_cast<float>(size) / Layout::designSize;
  g.fillAll(juce::Colour(0xff323e44));
  Layout::paintArtwork(g, size, size);

  const auto bigFace = decode(BinaryData::buttonbigdial_png, BinaryData::buttonbigdial_pngSize);
  const auto smallFace = decode(BinaryData::rotarydial_png, BinaryData::rotarydial_pngSize);
  drawKnob(g, bigFace, at(Layout::mainControl), 0.62f, false);
  drawKnob(g, smallFace, at(Layout::inputControl), 0.5f, true);
  drawKnob(g, smallFace, at(Layout::outputControl), 0.8f, true);

  g.setColour(juce::Colours::white);
  g.setFont(juce::Font("Impact", 47.3f * sx, juce::Font::plain).withHorizontalScale(0.9f));
  g.drawText("BOOST", at(Layout::title), juce::Justification::centredBottom);
  g.setFont(juce::Font("Impact", 29.2f * sx, juce::Font::plain).withHorizontalScale(0.94f));
  g.drawText("62%", at(Layout::value), juce::Justification::centred);
  g.setFont(juce::Font(15.0f * sx));
  g.drawText("0.0 dB", at(Layout::inputValue), juce::Justification::centred);
  g.drawText("-12.0 dB", at(Layout::outputValue), juce::Justification::centred);

  drawMeter(g, at(Layout::inputMeter), at(Layout::inputClip), -12.0f, false);
  drawMeter(g, at(Layout::outputMeter), at(Layout::outputClip), 2.0f, true);
  g.drawImage(decode(BinaryData::buttonbypassoff_png, BinaryData::buttonbypassoff_pngSize),
              at(Layout::engage).toFloat(), juce::RectanglePlacement::stretchToFit);
  g.drawImage(decode(BinaryData::resize_png, BinaryData::resize_pngSize),
              at({914.0f, 921.5f, 56.0f, 55.0f}).toFloat(), juce::RectanglePlacement::stretchToFit);
  return image;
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
