/*
 * Exercises CustomRotarySlider and KnobGlow: the text the slider writes into its two labels, which
 * changes count as the user's, the return to zero on Alt-click and double-click, the glow's ring
 * and sector geometry, and the pixels of a painted knob. The Knob fixture wires a slider to two
 * labels and records its callbacks. Tests drive it with setValue plus an explicit valueChanged, or
 * with synthetic mouse events. paintedKnob renders a knob into a transparent image whose untouched
 * pixels keep alpha 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BinaryData.h"
#include "editor/CustomRotarySlider.h"
#include "editor/KnobGlow.h"
#include "editor/MarrowickLayout.h"
#include "support/synthetic_mouse.h"

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// The labels are declared before the slider, so they are built before it receives their addresses
// and destroyed after it.
struct Knob
{
  juce::Label first;
  juce::Label second;
  CustomRotarySlider slider;
  // Each user change as its (from, to) pair, in the order they arrived.
  std::vector<std::pair<double, double>> userChanges;
  int altClicks = 0;
  // Stays at -1 until onAltClick runs, then holds the value the slider had at that moment.
  double valueAtAltClick = -1.0;

  Knob(const char* paramID, double low, double high, double interval = 0.0)
  : slider(BinaryData::rotarydial_png, BinaryData::rotarydial_pngSize, &first, &second)
  {
    slider.paramID = paramID;
    slider.setRange(low, high, interval);
    // With Alt as the single-click modifier, an Alt-click returns the value to 0 just as a
    // double-click does.
    slider.setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);
    slider.onUserChange = [this](double from, double to) { userChanges.emplace_back(from, to); };
    slider.onAltClick = [this] {
      ++altClicks;
      valueAtAltClick = slider.getValue();
    };
    // At 55 by 55 the centre is 27.5, 27.5, which is why clicks land at 27, 27.
    slider.setBounds(0, 0, 55, 55);
  }
};

// The image starts fully transparent, so any pixel the knob leaves unpainted reads alpha 0.
juce::Image paintedKnob(CustomRotarySlider& knob)
{
  juce::Image image(juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true, juce::SoftwareImageType());
  juce::Graphics g(image);
  knob.paint(g);
  return image;
}

// The point at a radius and an angle clockwise from twelve o'clock around the knob's centre.
juce::Point<int> pointAt(const juce::Component& knob, float radius, double angle)
{
  const auto centre = knob.getLocalBounds().toFloat().getCentre();
  return centre.getPointOnCircumference(radius, static_cast<float>(angle)).toInt();
}
} // namespace

TEST(RotaryKnob, BoostText)
{
  // The cases place the edges: below 0.05 reads OFF, and from 0.05 up to 1.5 every value reads 1%,
  // so a nonzero setting never shows 0%. 49.6 rounds to 50%.
  const std::pair<double, const char*> cases[] = {{0.0, "OFF"},  {0.04, "OFF"},  {0.05, "1%"},    {0.5, "1%"},
                                                  {1.4, "1%"},   {1.5, "2%"},    {49.6, "50%"},   {100.0, "100%"}};
  Knob knob("boost", 0.0, 100.0);
  for (const auto& [value, text] : cases)
  {
    // valueChanged is also called by hand because the first case, 0, equals the slider's starting
    // value, and setValue then sends no change.
    knob.slider.setValue(value, juce::sendNotificationSync);
    knob.slider.valueChanged();
    EXPECT_EQ(knob.first.getText(), "BOOST") << value;
    EXPECT_EQ(knob.second.getText(), text) << value;
  }
}

TEST(RotaryKnob, LevelText)
{
  // Level knobs write the value into the first label with one decimal and " dB"; -0.1 keeps its
  // sign.
  const std::pair<double, const char*> cases[] = {
    {-12.0, "-12.0 dB"}, {0.0, "0.0 dB"}, {3.5, "3.5 dB"}, {-0.1, "-0.1 dB"}, {20.0, "20.0 dB"}};
  Knob knob("output gain", -20.0, 20.0);
  // A marker text shows that the second label is never written.
  knob.second.setText("untouched", juce::dontSendNotification);
  for (const auto& [value, text] : cases)
  {
    knob.slider.setValue(value, juce::sendNotificationSync);
    knob.slider.valueChanged();
    EXPECT_EQ(knob.first.getText(), text) << value;
  }
  EXPECT_EQ(knob.second.getText(), "untouched");
}

// The wheel is the user's; a value set from outside (host automation through the attachment) is not.
TEST(RotaryKnob, WheelIsAUserChangeAndASetValueIsNot)
{
  Knob knob("input gain", -12.0, 12.0, 0.1);
  knob.slider.setValue(2.0, juce::sendNotificationSync);
  EXPECT_TRUE(knob.userChanges.empty());

  syntheticmouse::wheel(knob.slider, 0.1f);
  ASSERT_EQ(knob.userChanges.size(), 1u);
  EXPECT_EQ(knob.userChanges[0].first, 2.0);
  EXPECT_GT(knob.userChanges[0].second, 2.0);
  EXPECT_EQ(knob.userChanges[0].second, knob.slider.getValue());

  const auto before = knob.slider.getValue();
  syntheticmouse::wheel(knob.slider, -0.1f);
  ASSERT_EQ(knob.userChanges.size(), 2u);
  // The recorded pair is the value before the wheel and the value after it, so from is read before
  // the change lands.
  EXPECT_EQ(knob.userChanges[1], std::make_pair(before, knob.slider.getValue()));

  knob.slider.setValue(-5.0, juce::sendNotificationSync);
  EXPECT_EQ(knob.userChanges.size(), 2u);
}

TEST(RotaryKnob, AltClickAndDoubleClickReturnToZeroThenCallBack)
{
  struct Case
  {
    const char* name;
    juce::ModifierKeys mods;
    bool doubleClick;
    bool resets;
  };
  // Adding Shift to Alt stops the reset, and a plain click changes nothing. A double-click calls
  // onAltClick just as an Alt-click does.
  const Case cases[] = {
    {"Alt-click", syntheticmouse::alt(), false, true},
    {"double-click", juce::ModifierKeys::leftButtonModifier, true, true},
    {"Shift-Alt-click", syntheticmouse::alt().withFlags(juce::ModifierKeys::shiftModifier), false, false},
    {"plain click", juce::ModifierKeys::leftButtonModifier, false, false},
  };
  for (const auto& c : cases)
  {
    // A fresh knob per case keeps altClicks and the value independent of earlier cases.
    Knob knob("output gain", -20.0, 20.0, 0.1);
    knob.slider.setValue(7.0, juce::sendNotificationSync);
    const auto centre = knob.slider.getLocalBounds().getCentre().toFloat();
    if (c.doubleClick)
    {
      syntheticmouse::doubleClick(knob.slider, centre);
    }
    else
    {
      syntheticmouse::click(knob.slider, centre.toInt(), c.mods);
    }
    EXPECT_EQ(knob.slider.getValue(), c.resets ? 0.0 : 7.0) << c.name;
    EXPECT_EQ(knob.altClicks, c.resets ? 1 : 0) << c.name;
    if (c.resets)
    {
      EXPECT_EQ(knob.valueAtAltClick, 0.0) << c.name << ": the value returns before the callback";
    }
  }
}

TEST(RotaryKnob, DisabledKnobIgnoresAltClick)
{
  Knob knob("output gain", -20.0, 20.0, 0.1);
  knob.slider.setValue(7.0, juce::sendNotificationSync);
  knob.slider.setEnabled(false);
  // 27, 27 is the centre of the 55 pixel knob; neither gesture may act while the knob is disabled.
  syntheticmouse::click(knob.slider, {27, 27}, syntheticmouse::alt());
  syntheticmouse::doubleClick(knob.slider, {27.0f, 27.0f});
  EXPECT_EQ(knob.slider.getValue(), 7.0);
  EXPECT_EQ(knob.altClicks, 0);
}

TEST(RotaryKnob, GlowRingsForTheBigAndTheSmallKnob)
{
  struct Case
  {
    const char* name;
    float width;
    float height;
    float inner;
    float arcRadius;
    float extent;
    int rings;
  };
  // Margin is 0.093 w, and arcRadius is half of w less both margins: (496 − 2 × 46.128) / 2 =
  // 201.872. The extents equal 4.5 times the arc's thickness arcRadius × (1 − inner): 201.872 ×
  // 0.04 × 4.5 = 36.337, and 22.385 × 0.1 × 4.5 = 10.073.
  const Case cases[] = {
    {"boost at 100 %", 496.0f, 500.0f, 0.96f, 201.872f, 36.337f, 18}, // 30 rings clamped to 18
    {"small at 100 %", 55.0f, 55.0f, 0.9f, 22.385f, 10.073f, 8},
    {"small at 50 %", 28.0f, 28.0f, 0.9f, 11.396f, 5.128f, 5}, // 4 raised to 5
  };
  for (const auto& c : cases)
  {
    // -2.3561945 is -0.75π, the start of the sweep, and the sweep here is 1 rad.
    const auto glow = KnobGlow::measure(c.width, c.height, -2.3561945f, 1.0f, c.inner);
    EXPECT_NEAR(glow.margin, 0.093f * c.width, 1e-4f) << c.name;
    EXPECT_NEAR(glow.arcRadius, c.arcRadius, 1e-3f) << c.name;
    EXPECT_NEAR(glow.extent, c.extent, 1e-3f) << c.name;
    EXPECT_EQ(glow.rings, c.rings) << c.name;
    // The extent is split evenly among the rings.
    EXPECT_NEAR(glow.ringStep * static_cast<float>(glow.rings), glow.extent, 1e-4f) << c.name;
    // Rings tile the glow: each starts where the previous ended, the last at zero alpha.
    for (int ring = 1; ring < glow.rings; ++ring)
    {
      const auto previousOuter = 0.5f * glow.ringBounds(ring - 1).getWidth();
      const auto outer = 0.5f * glow.ringBounds(ring).getWidth();
      // Ring i's inner edge, as a proportion of its own outer radius, lands on ring i − 1's outer
      // radius.
      EXPECT_NEAR(glow.ringInnerProportion(ring) * outer, previousOuter, 1e-3f) << c.name << " ring " << ring;
    }
    EXPECT_EQ(glow.ringAlpha(glow.rings - 1), 0.0f) << c.name;
    // For 8 rings this is 0.6 × 0.875^1.5 ≈ 0.491.
    EXPECT_NEAR(glow.ringAlpha(0), 0.6f * std::pow(1.0f - 1.0f / static_cast<float>(c.rings), 1.5f), 1e-6f);
  }
}

TEST(RotaryKnob, GlowSectorsFadeOverTheTaperAtBothEnds)
{
  const auto S = -2.3561945f;
  // A short arc tapers over 0.45 of its sweep; a long one over 0.14 rad.
  for (const auto& [sweep, taper] : {std::pair{0.2f, 0.09f}, std::pair{3.0f, 0.14f}})
  {
    const auto glow = KnobGlow::measure(55.0f, 55.0f, S, sweep, 0.9f);
    // 0.45 × 0.2 gives 0.09 for the short arc; for the long one 0.45 × 3 would be 1.35, but the
    // taper is 0.14.
    EXPECT_NEAR(glow.taper, taper, 1e-6f);
    const auto E = S + sweep;
    const auto G = taper;
    // The first sector is the middle at full alpha. The taper at each end is then cut into
    // quarters, outermost pair first. Their alphas 0.125, 0.375, 0.625 and 0.875 sit at the
    // midpoints of the quarters across the taper.
    const KnobGlow::Sector expected[] = {
      {S + G, E - G, 1.0f},
      {S, S + 0.25f * G, 0.125f},          {E - 0.25f * G, E, 0.125f},
      {S + 0.25f * G, S + 0.5f * G, 0.375f}, {E - 0.5f * G, E - 0.25f * G, 0.375f},
      {S + 0.5f * G, S + 0.75f * G, 0.625f}, {E - 0.75f * G, E - 0.5f * G, 0.625f},
      {S + 0.75f * G, S + G, 0.875f},        {E - G, E - 0.75f * G, 0.875f},
    };
    const auto sectors = glow.sectors(1.0f);
    for (size_t i = 0; i < sectors.size(); ++i)
    {
      EXPECT_NEAR(sectors[i].from, expected[i].from, 1e-5f) << sweep << " sector " << i;
      EXPECT_NEAR(sectors[i].to, expected[i].to, 1e-5f) << sweep << " sector " << i;
      // Alphas are compared exactly since these binary fractions are exact in float.
      EXPECT_EQ(sectors[i].alpha, expected[i].alpha) << sweep << " sector " << i;
    }
  }
}

// Pixels of a painted knob: the face turned to the value's angle, the cream arc up to it, and at the
// minimum nothing but the face. The level knobs' ranges start below zero, where the value alone is
// not the proportion of the sweep; they are painted at four times their size so that a sampled
// pixel lies well inside their narrow arc.
TEST(RotaryKnob, PaintsTheFaceTurnedToTheValueOverItsArc)
{
  struct Setting
  {
    double value;
    double faceAngle;
  };
  struct KnobCase
  {
    const char* name;
    const void* image;
    int imageSize;
    // Selects the arc's inner proportion, 0.9 for the small knobs and 0.96 for the boost knob, as
    // in the glow test.
    bool small;
    double low, high;
    int width, height;
    float pointerRadius; // halfway along the face's pointer
    double clearOfPointer; // an angle away from the pointer where the face is transparent
    std::vector<Setting> settings;
  };
  // Face angles are linear over 1.5π of travel from -0.75π. Input at -6 is a quarter of -12..12,
  // so -0.75π + 0.375π = -0.375π. Output at -5 is 15/40 of -20..20, so -0.75π + 0.5625π =
  // -0.1875π.
  const KnobCase knobs[] = {
    {"boost", BinaryData::buttonbigdial_png, BinaryData::buttonbigdial_pngSize, false, 0.0, 100.0, 496, 500, 150.0f, 0.5,
     {{0.0, -0.75 * pi}, {50.0, 0.0}, {80.0, 0.45 * pi}, {100.0, 0.75 * pi}}},
    {"input level", BinaryData::rotarydial_png, BinaryData::rotarydial_pngSize, true, -12.0, 12.0, 220, 220, 40.0f, 1.0,
     {{-12.0, -0.75 * pi}, {-6.0, -0.375 * pi}, {0.0, 0.0}, {9.0, 0.5625 * pi}, {12.0, 0.75 * pi}}},
    {"output level", BinaryData::rotarydial_png, BinaryData::rotarydial_pngSize, true, -20.0, 20.0, 220, 220, 40.0f, 1.0,
     {{-20.0, -0.75 * pi}, {-5.0, -0.1875 * pi}, {0.0, 0.0}, {20.0, 0.75 * pi}}},
  };
  for (const auto& k : knobs)
  {
    juce::Label first, second;
    CustomRotarySlider knob(k.image, k.imageSize, &first, &second);
    knob.small = k.small;
    knob.setRange(k.low, k.high, 0.1);
    knob.setBounds(0, 0, k.width, k.height);
    const auto w = static_cast<float>(k.width);
    const auto margin = 0.093f * w;
    const auto inner = k.small ? 0.9f : 0.96f;
    // The middle of the arc's band, between the outer radius and inner times it. At 220 wide the
    // outer radius is 89.54 and this gives 85.06. glowMiddle lies 8 pixels past the outer radius.
    const auto arcMiddle = 0.5f * (w - 2.0f * margin) * 0.5f * (1.0f + inner);
    const auto glowMiddle = 0.5f * (w - 2.0f * margin) + 8.0f;
    for (const auto& c : k.settings)
    {
      knob.setValue(c.value, juce::dontSendNotification);
      const auto image = paintedKnob(knob);
      const auto pointer = pointAt(knob, k.pointerRadius, c.faceAngle);
      EXPECT_GT(image.getPixelAt(pointer.x, pointer.y).getPerceivedBrightness(), 0.8f) << k.name << " " << c.value;
      const auto elsewhere = pointAt(knob, k.pointerRadius, c.faceAngle + k.clearOfPointer);
      EXPECT_EQ(image.getPixelAt(elsewhere.x, elsewhere.y).getAlpha(), 0) << k.name << " " << c.value;

      // Travel from the minimum; it is exactly 0 at the minimum because the face angle there is
      // -0.75π.
      const auto sweep = c.faceAngle + 0.75 * pi;
      for (const auto fraction : {0.25, 0.5, 0.75})
      {
        const auto angle = -0.75 * pi + sweep * fraction;
        const auto onArc = pointAt(knob, arcMiddle, angle);
        const auto inGlow = pointAt(knob, glowMiddle, angle);
        if (sweep == 0.0)
        {
          EXPECT_EQ(image.getPixelAt(onArc.x, onArc.y).getAlpha(), 0) << k.name;
          EXPECT_EQ(image.getPixelAt(inGlow.x, inGlow.y).getAlpha(), 0) << k.name;
          continue;
        }
        EXPECT_EQ(image.getPixelAt(onArc.x, onArc.y), MarrowickLayout::dialArc)
          << k.name << " " << c.value << " at " << fraction;
        const auto glow = image.getPixelAt(inGlow.x, inGlow.y);
        // The glow must be partly transparent, between alpha 20 and 200, and keep dialGlow's hue.
        EXPECT_GT(glow.getAlpha(), 20) << k.name << " " << c.value << " at " << fraction;
        EXPECT_LT(glow.getAlpha(), 200) << k.name << " " << c.value << " at " << fraction;
        EXPECT_NEAR(glow.getHue(), MarrowickLayout::dialGlow.getHue(), 0.02f) << k.name;
      }
      // Past the value's angle the arc is not drawn.
      if (c.value > k.low && c.value < k.high)
      {
        // 0.3 rad past the value's angle, on the arc's middle radius.
        const auto beyond = pointAt(knob, arcMiddle, -0.75 * pi + sweep + 0.3);
        EXPECT_EQ(image.getPixelAt(beyond.x, beyond.y).getAlpha(), 0) << k.name << " " << c.value;
      }
    }
  }
}
