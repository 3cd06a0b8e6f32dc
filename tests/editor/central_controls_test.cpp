/*
 * Drives the central controls through a real processor and editor and checks them against the
 * parameter tree. Labels and knobs start from and follow parameter values, and host changes leave
 * engaged alone. A hand change that raises boost engages a bypassed pedal inside one begin/end
 * gesture. Alt-click or double-click returns boost to 0 and bypasses, while small knobs also take
 * clicks from a ring around their bounds. The footswitch picture and label styling follow engaged
 * and the editor scale. Pedal builds each fixture, and ParameterRecorder counts gestures on one
 * parameter.
 */
#include <gtest/gtest.h>

#include "editor/DialFont.h"
#include "processor/Parameters.h"
#include "processor/processor_harness.h"
#include "support/editor_harness.h"
#include "support/synthetic_mouse.h"

namespace
{
// Reads the raw, unnormalised value, so boost at 80 % reads 80 and not 0.8.
float valueOf(EqAudioProcessor& p, const char* id)
{
  return p.apvts.getRawParameterValue(id)->load();
}

struct Pedal
{
  EqAudioProcessor processor;
  std::unique_ptr<EqAudioProcessorEditor> editor;
  CentralComponents* controls = nullptr;

  // editorScale is set before openEditor, so the editor opens at that scale.
  explicit Pedal(double scale = 1.0)
  {
    processor.editorScale = scale;
    editor = openEditor(processor);
    // controls points into the editor. Members are destroyed in reverse order, so the editor goes
    // before the processor it was opened on.
    controls = &editor->centralComponents;
  }

  juce::AudioProcessorParameter& engaged() { return *processor.apvts.getParameter(ParameterIds::engaged); }
};

// A point on the boost knob's face that no label covers.
juce::Point<int> onBoostKnob(const CentralComponents& c)
{
  // Moves up by a third of the knob's height, so a 400-pixel knob gives a point about 133 pixels
  // above its centre, clear of the middle labels.
  return c.boostKnob.getBounds().getCentre().translated(0, -c.boostKnob.getHeight() / 3);
}
} // namespace

TEST(CentralControls, StartFromTheParameters)
{
  Pedal pedal;
  auto& c = *pedal.controls;
  EXPECT_EQ(c.titleLabel.getText(), "BOOST");
  EXPECT_EQ(c.valueLabel.getText(), "50%");
  EXPECT_EQ(c.inputValueLabel.getText(), "0.0 dB");
  EXPECT_EQ(c.outputValueLabel.getText(), "0.0 dB");
  EXPECT_TRUE(c.engageButton.getToggleState());
  EXPECT_EQ(c.boostKnob.getValue(), 50.0);
  // The knob's step must equal that of a 0 to 100 range with step 0.1.
  EXPECT_EQ(c.boostKnob.getInterval(), juce::NormalisableRange<float>(0.0f, 100.0f, 0.1f).interval);
  EXPECT_EQ(c.outputKnob.getMinimum(), -20.0);
  EXPECT_EQ(c.inputKnob.getMaximum(), 12.0);
  EXPECT_FALSE(c.boostKnob.small);
  EXPECT_TRUE(c.inputKnob.small && c.outputKnob.small);
}

TEST(CentralControls, FollowHostChangesWithoutEngaging)
{
  Pedal pedal;
  // Each setParameter stands in for a host change. Boost going from 50 to 80 here must not engage
  // the bypassed pedal, unlike the wheel in the next test.
  setParameter(pedal.processor, ParameterIds::engaged, 0.0f);
  setParameter(pedal.processor, ParameterIds::boost, 80.0f);
  setParameter(pedal.processor, ParameterIds::inputGain, -3.5f);
  auto& c = *pedal.controls;
  EXPECT_EQ(c.valueLabel.getText(), "80%");
  EXPECT_EQ(c.inputValueLabel.getText(), "-3.5 dB");
  EXPECT_FALSE(c.engageButton.getToggleState());
  EXPECT_EQ(valueOf(pedal.processor, ParameterIds::engaged), 0.0f) << "host automation is not a user change";
}

// The wheel raises the boost knob as the user's own change: a bypassed pedal engages in one gesture.
TEST(CentralControls, RaisingBoostByHandEngagesTheBypassedPedal)
{
  struct Case
  {
    const char* name;
    bool engagedBefore;
    float wheel;
    bool engagedAfter;
    // The number of begin/end gesture pairs expected on engaged.
    int gestures;
  };
  // Only raising engages. Lowering leaves the pedal bypassed, and an already engaged pedal sees no
  // gesture because engaged does not change.
  const Case cases[] = {
    {"raise while bypassed", false, 0.1f, true, 1},
    {"lower while bypassed", false, -0.1f, false, 0},
    {"raise while engaged", true, 0.1f, true, 0},
  };
  for (const auto& c : cases)
  {
    Pedal pedal;
    setParameter(pedal.processor, ParameterIds::engaged, c.engagedBefore ? 1.0f : 0.0f);
    // The recorder starts after the setup call, so it counts only what the wheel causes.
    ParameterRecorder engaged(pedal.engaged());
    const auto before = valueOf(pedal.processor, ParameterIds::boost);
    syntheticmouse::wheel(pedal.controls->boostKnob, c.wheel);
    EXPECT_NE(valueOf(pedal.processor, ParameterIds::boost), before) << c.name;
    EXPECT_EQ(valueOf(pedal.processor, ParameterIds::engaged), c.engagedAfter ? 1.0f : 0.0f) << c.name;
    EXPECT_EQ(pedal.controls->engageButton.getToggleState(), c.engagedAfter) << c.name;
    // begun and ended must both match, so the engage happens inside one closed gesture.
    EXPECT_EQ(engaged.begun, c.gestures) << c.name;
    EXPECT_EQ(engaged.ended, c.gestures) << c.name;
  }
}

TEST(CentralControls, AltClickOrDoubleClickOnBoostReturnsToOffAndBypasses)
{
  for (const auto engagedBefore : {true, false})
    for (const auto doubleClick : {false, true})
    {
      Pedal pedal;
      setParameter(pedal.processor, ParameterIds::engaged, engagedBefore ? 1.0f : 0.0f);
      // inputGain is moved off its default so the test can show the reset touches only boost.
      setParameter(pedal.processor, ParameterIds::inputGain, 4.0f);
      ParameterRecorder engaged(pedal.engaged());
      auto& c = *pedal.controls;
      const auto at = onBoostKnob(c);
      // The point must hit the boost knob itself and not a label over it, or the click would test
      // another component.
      ASSERT_EQ(&syntheticmouse::targetAt(*pedal.editor, at), &c.boostKnob);
      if (doubleClick)
      {
        syntheticmouse::doubleClick(c.boostKnob, c.boostKnob.getLocalPoint(pedal.editor.get(), at).toFloat());
      }
      else
      {
        syntheticmouse::click(*pedal.editor, at, syntheticmouse::alt());
      }
      SCOPED_TRACE(juce::String(doubleClick ? "double-click" : "Alt-click") + (engagedBefore ? ", engaged" : ", bypassed"));
      EXPECT_EQ(valueOf(pedal.processor, ParameterIds::boost), 0.0f);
      EXPECT_EQ(c.valueLabel.getText(), "OFF");
      EXPECT_EQ(valueOf(pedal.processor, ParameterIds::engaged), 0.0f);
      // Engaged ends at 0 from either state. From bypassed nothing changes, so no gesture opens;
      // from engaged exactly one does.
      EXPECT_EQ(engaged.begun, engagedBefore ? 1 : 0);
      EXPECT_EQ(valueOf(pedal.processor, ParameterIds::inputGain), 4.0f);
    }
}

// A click within 10 pixels of a small knob reaches it; 11 pixels away it reaches nothing. (Below
// the knobs lie their value labels, right of the output knob its meter.)
TEST(CentralControls, SmallKnobsTakeAltClicksFromTheirTenPixelRing)
{
  struct Case
  {
    const char* id;
    bool output;
    int dx;
    int dy;
    bool reaches;
  };
  // Each side probes 10 pixels out, which must reach, and 11, which must miss: left, top and right
  // of input, plus left and the top-left diagonal of output. The knob's own centre is tested too.
  const Case cases[] = {
    {ParameterIds::inputGain, false, -10, 0, true},  {ParameterIds::inputGain, false, -11, 0, false},
    {ParameterIds::inputGain, false, 0, -10, true},  {ParameterIds::inputGain, false, 0, -11, false},
    {ParameterIds::inputGain, false, 10, 0, true},   {ParameterIds::inputGain, false, 11, 0, false},
    {ParameterIds::outputGain, true, -10, 0, true},  {ParameterIds::outputGain, true, -11, 0, false},
    {ParameterIds::outputGain, true, -10, -10, true}, {ParameterIds::outputGain, true, -11, -10, false},
    {ParameterIds::inputGain, false, 0, 0, true},
  };
  for (const auto& c : cases)
  {
    Pedal pedal;
    setParameter(pedal.processor, ParameterIds::inputGain, 5.0f);
    setParameter(pedal.processor, ParameterIds::outputGain, -6.0f);
    setParameter(pedal.processor, ParameterIds::boost, 30.0f);
    auto& knob = c.output ? pedal.controls->outputKnob : pedal.controls->inputKnob;
    const auto bounds = knob.getBounds();
    // dx, dy count pixels outside the knob's first or last column or row; 0 is the knob itself.
    const juce::Point<int> at{c.dx < 0 ? bounds.getX() + c.dx : (c.dx > 0 ? bounds.getRight() - 1 + c.dx : bounds.getCentreX()),
                              c.dy < 0 ? bounds.getY() + c.dy : (c.dy > 0 ? bounds.getBottom() - 1 + c.dy : bounds.getCentreY())};
    // dx -10 gives bounds.getX() - 10, and dx 10 gives getRight() - 1 + 10, ten columns past the
    // last one; 0 uses the centre.
    const auto& target = syntheticmouse::click(*pedal.editor, at, syntheticmouse::alt());
    // A ring hit lands on CentralComponents rather than the knob, so either is accepted; any other
    // target means another component took the click.
    EXPECT_TRUE(&target == &knob || &target == pedal.controls) << c.id << " " << c.dx << "," << c.dy;
    // Reaching resets the knob's parameter to 0; missing leaves the 5 or -6 set above.
    const auto expected = c.reaches ? 0.0f : (c.output ? -6.0f : 5.0f);
    EXPECT_EQ(valueOf(pedal.processor, c.id), expected) << c.id << " " << c.dx << "," << c.dy;
    // Nothing else moves.
    EXPECT_EQ(valueOf(pedal.processor, c.output ? ParameterIds::inputGain : ParameterIds::outputGain),
              c.output ? 5.0f : -6.0f);
    EXPECT_EQ(valueOf(pedal.processor, ParameterIds::boost), 30.0f);
    // Unlike boost's reset, an Alt-click on a small knob never bypasses, so engaged stays at its
    // starting 1.
    EXPECT_EQ(valueOf(pedal.processor, ParameterIds::engaged), 1.0f);
  }
}

// A plain press in the ring starts the knob's gesture on its parameter; the release must end it.
TEST(CentralControls, AGestureBegunInTheRingEndsWithItsRelease)
{
  Pedal pedal;
  auto& knob = pedal.controls->inputKnob;
  ParameterRecorder input(*pedal.processor.apvts.getParameter(ParameterIds::inputGain));
  const juce::Point<int> at{knob.getX() - 5, knob.getBounds().getCentreY()};
  auto& target = syntheticmouse::targetAt(*pedal.editor, at);
  // A point 5 pixels left of the knob lands on CentralComponents, so the ring handling there has
  // to open and close the knob's gesture.
  ASSERT_EQ(&target, pedal.controls);
  const auto local = target.getLocalPoint(pedal.editor.get(), at).toFloat();
  const auto button = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
  // mouseDown and mouseUp are called directly with the same position and left button, giving
  // exactly one press and one release.
  target.mouseDown(syntheticmouse::eventFor(target, local, button));
  EXPECT_EQ(input.begun, 1);
  target.mouseUp(syntheticmouse::eventFor(target, local, button));
  EXPECT_EQ(input.ended, 1);
}

TEST(CentralControls, FootswitchClickTogglesEngagedInOneGesture)
{
  Pedal pedal;
  ParameterRecorder engaged(pedal.engaged());
  auto& footswitch = pedal.controls->engageButton;
  // Starting from engaged, three clicks give bypassed, engaged, bypassed.
  for (const auto expected : {0.0f, 1.0f, 0.0f})
  {
    const auto before = engaged.begun;
    ASSERT_EQ(&syntheticmouse::click(*pedal.editor, footswitch.getBounds().getCentre()), &footswitch);
    EXPECT_EQ(valueOf(pedal.processor, ParameterIds::engaged), expected);
    EXPECT_EQ(footswitch.getToggleState(), expected > 0.5f);
    EXPECT_EQ(engaged.begun, before + 1);
    // ended equal to begun after each click shows each toggle's gesture closed before the next
    // click.
    EXPECT_EQ(engaged.ended, engaged.begun);
  }
}

TEST(CentralControls, FootswitchShowsTheLitImageWhileEngaged)
{
  Pedal pedal;
  auto& footswitch = pedal.controls->engageButton;
  const auto painted = [&footswitch] {
    // A cleared ARGB image at the bitmaps' 105 by 66 size, so the painted centre pixel at (52, 33)
    // compares directly with each source image.
    juce::Image image(juce::Image::ARGB, 105, 66, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    footswitch.paintButton(g, false, false);
    return image;
  };
  const auto brightness = [](const juce::Image& image) {
    float sum = 0.0f;
    for (int y = 0; y < image.getHeight(); ++y)
      for (int x = 0; x < image.getWidth(); ++x)
        sum += image.getPixelAt(x, y).getPerceivedBrightness() * image.getPixelAt(x, y).getFloatAlpha();
    return sum;
  };
  // Bounds match the image, so paintButton covers the same area the bitmaps do.
  footswitch.setBounds(0, 0, 105, 66);
  const auto engaged = painted();
  // Only engaged changes between the two paints.
  setParameter(pedal.processor, ParameterIds::engaged, 0.0f);
  const auto bypassed = painted();
  EXPECT_EQ(engaged.getPixelAt(52, 33), footswitch.engagedImage.getPixelAt(52, 33));
  EXPECT_EQ(bypassed.getPixelAt(52, 33), footswitch.bypassedImage.getPixelAt(52, 33));
  EXPECT_GT(brightness(engaged), brightness(bypassed));
}

TEST(CentralControls, LabelStyleFollowsTheSize)
{
  struct Case
  {
    double scale;
    float titleHeight;
    double titleBaseline;
    double shadow;
    // The label's top is rounded to a pixel, so the baseline does not simply scale: at 50 % the
    // top is 228, giving 253.6 - 228 = 25.6.
    float smallHeight;
  };
  // At 75 % the title is (294, 341, 147, 48): baseline 507.2 x 0.75 - 341 = 39.4.
  for (const auto& c : {Case{1.0, 47.3f, 52.2, 4.0, 15.0f}, Case{0.75, 35.475f, 39.4, 3.0, 11.25f},
                        Case{0.5, 23.65f, 25.6, 2.0, 7.5f}})
  {
    Pedal pedal(c.scale);
    const auto& p = *pedal.controls;
    // Title height and shadow distance scale linearly from 47.3 and 4 at full size; small label
    // height scales from 15.
    EXPECT_NEAR(p.titleLabel.getFont().getHeight(), c.titleHeight, 1e-4f) << c.scale;
    EXPECT_EQ(p.titleLabel.getFont().getHorizontalScale(), 0.9f);
    EXPECT_EQ(p.titleLabel.getFont().getTypefaceName(), DialFont::installedFace().family);
    EXPECT_NEAR(static_cast<double>(p.titleLabel.getProperties()["baseline"]), c.titleBaseline, 1e-4) << c.scale;
    EXPECT_NEAR(static_cast<double>(p.titleLabel.getProperties()["shadowDistance"]), c.shadow, 1e-6) << c.scale;
    EXPECT_NEAR(p.valueLabel.getFont().getHeight(), 29.2f * static_cast<float>(c.scale), 1e-4f) << c.scale;
    EXPECT_EQ(p.valueLabel.getFont().getHorizontalScale(), 0.94f);
    // The value baseline is measured from the label's own top, so it holds wherever rounding
    // placed the label.
    EXPECT_NEAR(static_cast<double>(p.valueLabel.getProperties()["baseline"]),
                546.6 * c.scale - p.valueLabel.getY(), 1e-3)
      << c.scale;
    EXPECT_EQ(p.inputValueLabel.getFont().getHeight(), c.smallHeight) << c.scale;
    EXPECT_EQ(p.outputValueLabel.getFont().getHeight(), c.smallHeight) << c.scale;
    EXPECT_EQ(p.inputValueLabel.getJustificationType(), juce::Justification(juce::Justification::centred));
    // Only the title uses the dial look-and-feel; the small value labels keep another.
    EXPECT_EQ(&p.titleLabel.getLookAndFeel(), &p.dialTextLookAndFeel);
    EXPECT_NE(&p.inputValueLabel.getLookAndFeel(), &p.dialTextLookAndFeel);
  }
}
