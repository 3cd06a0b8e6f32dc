/*
 * Checks the editor images embedded through BinaryData. Each resource name must map to its
 * original file and decode with alpha at its expected size. The two knob faces must keep their ink
 * inside the inscribed circle, with the pointer upward. Paired state images must differ visibly at
 * their light or centre. decode and the two brightness helpers serve all three tests. A missing
 * resource yields an invalid image, so the test's validity assertion reports it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <juce_graphics/juce_graphics.h>

#include "BinaryData.h"

namespace
{
// Pairs a BinaryData resource name with the file it was built from; the exact size is checked only
// when width is positive.
struct ImageCase
{
  const char* resource;
  const char* file;
  int width; // 0: any size the design chose
  int height;
};

// Rows with zero sizes only have to reach 16 by 16 pixels in the first test.
const ImageCase imageCases[] = {
  {"background_png", "background.png", 980, 980},
  {"bglight_png", "bg-light.png", 0, 0},
  {"buttonbypassoff_png", "button-bypass-off.png", 105, 66},
  {"buttonbypasson_png", "button-bypass-on.png", 105, 66},
  {"buttongainoff_png", "button-gain-off.png", 0, 0},
  {"buttongainon_png", "button-gain-on.png", 0, 0},
  {"buttonbigir_png", "button-big-ir.png", 0, 0},
  {"buttonbig_png", "button-big.png", 406, 409},
  {"rotary_png", "rotary.png", 57, 58},
  {"buttonbigdial_png", "button-big-dial.png", 499, 500},
  {"resizehover_png", "resize-hover.png", 56, 55},
  {"resize_png", "resize.png", 56, 55},
  {"rotarydial_png", "rotary-dial.png", 55, 55},
  {"settingsgearhover_png", "settings-gear-hover.png", 0, 0},
  {"settingsgear_png", "settings-gear.png", 0, 0},
  {"tunerhover_png", "tuner-hover.png", 0, 0},
  {"tuner_png", "tuner.png", 0, 0},
};

juce::Image decode(const char* resource)
{
  int size = 0;
  const auto* data = BinaryData::getNamedResource(resource, size);
  // getNamedResource returns null for an unknown name; the empty Image returned then fails the
  // caller's isValid assertion.
  return data == nullptr ? juce::Image() : juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}

// Mean brightness (0..1) of the pixels within the radius around a point.
float brightnessAround(const juce::Image& image, juce::Point<float> centre, float radius)
{
  float sum = 0.0f;
  int count = 0;
  for (int y = 0; y < image.getHeight(); ++y)
    for (int x = 0; x < image.getWidth(); ++x)
      if (centre.getDistanceFrom({x + 0.5f, y + 0.5f}) <= radius)
      {
        sum += image.getPixelAt(x, y).getPerceivedBrightness();
        ++count;
      }
  // A disc that catches no pixel, such as one centred off the image, gives 0 rather than dividing
  // by zero.
  return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

float centreBrightness(const juce::Image& image, float radius)
{
  return brightnessAround(image, image.getBounds().toFloat().getCentre(), radius);
}
} // namespace

TEST(ArtworkImages, EveryImageDecodesWithAlphaAtItsSize)
{
  for (const auto& c : imageCases)
  {
    SCOPED_TRACE(c.file);
    // The filename is checked first, so a table row naming the wrong resource fails here and not
    // later as a size mismatch.
    ASSERT_STREQ(BinaryData::getNamedResourceOriginalFilename(c.resource), c.file);
    const auto image = decode(c.resource);
    ASSERT_TRUE(image.isValid());
    EXPECT_TRUE(image.hasAlphaChannel());
    if (c.width > 0)
    {
      EXPECT_EQ(image.getWidth(), c.width);
      EXPECT_EQ(image.getHeight(), c.height);
    }
    else
    {
      EXPECT_GE(image.getWidth(), 16);
      EXPECT_GE(image.getHeight(), 16);
    }
  }
}

// The editor turns the faces about their centre: anything outside the inscribed circle would
// swing out of the knob's bounds. The pointer must be there and point to twelve o'clock, which the
// editor's angles count from.
TEST(ArtworkImages, KnobFacesStayInsideTheirCircleAndPointUp)
{
  for (const auto* resource : {"buttonbigdial_png", "rotarydial_png"})
  {
    SCOPED_TRACE(resource);
    const auto face = decode(resource);
    ASSERT_TRUE(face.isValid());
    const auto bounds = face.getBounds().toFloat();
    const auto centre = bounds.getCentre();
    const auto rx = 0.5f * bounds.getWidth();
    const auto ry = 0.5f * bounds.getHeight();
    int strayPixels = 0;
    double inkAbove = 0.0;
    double inkBelow = 0.0;
    for (int y = 0; y < face.getHeight(); ++y)
      for (int x = 0; x < face.getWidth(); ++x)
      {
        const auto alpha = face.getPixelAt(x, y).getAlpha();
        // Offsets are divided by the half-width and half-height, so a non-square face such as 499
        // by 500 is tested against its inscribed ellipse. A pixel with any alpha beyond that
        // ellipse counts as stray.
        const auto dx = (static_cast<float>(x) + 0.5f - centre.x) / rx;
        const auto dy = (static_cast<float>(y) + 0.5f - centre.y) / ry;
        if (dx * dx + dy * dy > 1.0f && alpha != 0)
          ++strayPixels;
        (dy < 0 ? inkAbove : inkBelow) += alpha;
      }
    EXPECT_EQ(strayPixels, 0);
    // Alpha is summed on each side of the horizontal centre line. Above must hold more than 20
    // fully opaque pixels' worth, so a pointer exists. Below must stay under 5 % of that, so the
    // pointer faces up.
    EXPECT_GT(inkAbove, 255.0 * 20.0) << "no visible pointer";
    EXPECT_LT(inkBelow, 0.05 * inkAbove) << "the pointer does not point up";
  }
}

// The file names read from the bypass parameter: "off" is the engaged pedal with its light on.
TEST(ArtworkImages, SwitchStatesAreDistinct)
{
  const auto engaged = decode("buttonbypassoff_png");
  const auto bypassed = decode("buttonbypasson_png");
  ASSERT_TRUE(engaged.isValid() && bypassed.isValid());
  // The engaged image's 8-pixel centre disc must be brighter by more than 0.3 on the 0..1
  // brightness scale.
  EXPECT_GT(centreBrightness(engaged, 8.0f), centreBrightness(bypassed, 8.0f) + 0.3f);

  const auto gainOn = decode("buttongainon_png");
  const auto gainOff = decode("buttongainoff_png");
  ASSERT_TRUE(gainOn.isValid() && gainOff.isValid());
  // The gain switch's light sits towards its right end.
  const juce::Point<float> light{0.78f * static_cast<float>(gainOn.getWidth()), 0.47f * static_cast<float>(gainOn.getHeight())};
  // Both images are sampled at the same point, taken from the on image's size, with the same 0.3
  // margin on a 5-pixel disc.
  EXPECT_GT(brightnessAround(gainOn, light, 5.0f), brightnessAround(gainOff, light, 5.0f) + 0.3f);

  for (const auto& [normal, hover] : {std::pair{"resize_png", "resizehover_png"},
                                      std::pair{"settingsgear_png", "settingsgearhover_png"},
                                      std::pair{"tuner_png", "tunerhover_png"}})
  {
    SCOPED_TRACE(normal);
    const auto a = decode(normal);
    const auto b = decode(hover);
    ASSERT_TRUE(a.isValid() && b.isValid());
    // Equal bounds put both centre discs on the same pixels, so the comparison below measures the
    // images and not their sizes.
    ASSERT_EQ(a.getBounds(), b.getBounds());
    // Hover may be brighter or darker; only a difference above 0.03 is required.
    EXPECT_GT(std::abs(centreBrightness(b, 14.0f) - centreBrightness(a, 14.0f)), 0.03f);
  }
}
