#include <gtest/gtest.h>

#include <functional>

#include "processor/Parameters.h"
#include "processor/processor_harness.h"
#include "support/editor_harness.h"

// A drag is the user's only when JUCE's mouse source went down through a window: these tests put
// the editor on a real (private Xvfb) display and feed mouse events through its window.
namespace
{
struct OnScreenPedal
{
  EqAudioProcessor processor;
  std::unique_ptr<EqAudioProcessorEditor> editor;

  // Prepared, so the meters read -100 dB and the clip lights stay dark.
  OnScreenPedal()
  {
    processor.prepareToPlay(48000.0, 256);
    editor = openEditor(processor);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    runMessageLoop(50);
  }

  ~OnScreenPedal()
  {
    if (editor != nullptr)
      editor->removeFromDesktop();
  }

  void send(juce::Point<int> at, juce::ModifierKeys mods)
  {
    auto* peer = editor->getPeer();
    ASSERT_NE(peer, nullptr);
    static juce::int64 time = juce::Time::currentTimeMillis();
    time += 20;
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
  }

  // Presses at `from`, moves in steps to `to`, releases there.
  void drag(juce::Point<int> from, juce::Point<int> to)
  {
    const juce::ModifierKeys down(juce::ModifierKeys::leftButtonModifier);
    send(from, {});
    send(from, down);
    for (int step = 1; step <= 10; ++step)
      send(from + (to - from) * step / 10, down);
    send(to, {});
  }

  void click(juce::Point<int> at, juce::ModifierKeys mods = {})
  {
    // JUCE takes the keys held from its global state, which a window's own events keep up to date.
    const juce::ScopedValueSetter<juce::ModifierKeys> held(juce::ModifierKeys::currentModifiers, mods);
    send(at, mods);
    send(at, mods.withFlags(juce::ModifierKeys::leftButtonModifier));
    send(at, mods);
  }

  void wheel(juce::Point<int> at, float deltaY)
  {
    juce::MouseWheelDetails details{};
    details.deltaY = deltaY;
    editor->getPeer()->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                                        juce::Time::currentTimeMillis(), details);
  }

  // A key pressed and released while the editor's window has the keyboard.
  void key(const juce::KeyPress& key)
  {
    auto* peer = editor->getPeer();
    peer->handleKeyUpOrDown(true);
    peer->handleKeyPress(key);
    peer->handleKeyUpOrDown(false);
  }

  float value(const char* id) { return processor.apvts.getRawParameterValue(id)->load(); }
};

juce::Point<int> onBoostKnob(const CentralComponents& c)
{
  return c.boostKnob.getBounds().getCentre().translated(0, -c.boostKnob.getHeight() / 3);
}
} // namespace

TEST(EditorOnScreen, DraggingBoostUpEngagesTheBypassedPedalInOneGesture)
{
  OnScreenPedal pedal;
  setParameter(pedal.processor, ParameterIds::engaged, 0.0f);
  ParameterRecorder engaged(*pedal.processor.apvts.getParameter(ParameterIds::engaged));
  ParameterRecorder boost(*pedal.processor.apvts.getParameter(ParameterIds::boost));
  const auto at = onBoostKnob(pedal.editor->centralComponents);
  pedal.drag(at, at.translated(0, -40));
  EXPECT_GT(pedal.value(ParameterIds::boost), 55.0f);
  EXPECT_EQ(pedal.value(ParameterIds::engaged), 1.0f);
  EXPECT_EQ(engaged.begun, 1);
  EXPECT_EQ(engaged.ended, 1);
  EXPECT_EQ(boost.begun, 1);
  EXPECT_EQ(boost.ended, 1);
}

TEST(EditorOnScreen, DraggingBoostDownLeavesTheBypassedPedalBypassed)
{
  OnScreenPedal pedal;
  setParameter(pedal.processor, ParameterIds::engaged, 0.0f);
  const auto at = onBoostKnob(pedal.editor->centralComponents);
  pedal.drag(at, at.translated(0, 40));
  EXPECT_LT(pedal.value(ParameterIds::boost), 45.0f);
  EXPECT_EQ(pedal.value(ParameterIds::engaged), 0.0f);
}

// A press in a small knob's ring drags that knob and its release closes the gesture.
TEST(EditorOnScreen, DragBegunInASmallKnobsRingMovesThatKnob)
{
  OnScreenPedal pedal;
  ParameterRecorder input(*pedal.processor.apvts.getParameter(ParameterIds::inputGain));
  const auto& knob = pedal.editor->centralComponents.inputKnob;
  const juce::Point<int> at{knob.getX() - 6, knob.getBounds().getCentreY()};
  pedal.drag(at, at.translated(0, -30));
  EXPECT_GT(pedal.value(ParameterIds::inputGain), 1.0f);
  EXPECT_EQ(input.begun, 1);
  EXPECT_EQ(input.ended, 1);
  EXPECT_EQ(pedal.value(ParameterIds::engaged), 1.0f);
}

TEST(EditorOnScreen, SizeButtonResizesTheWindow)
{
  OnScreenPedal pedal;
  const auto button = pedal.editor->resizeButton.getBounds().getCentre();
  pedal.send(button, {});
  EXPECT_TRUE(pedal.editor->resizeButton.hover);
  pedal.send(button, juce::ModifierKeys::leftButtonModifier);
  pedal.send(button, {});
  runMessageLoop(50);
  EXPECT_EQ(pedal.editor->getWidth(), 490);
  EXPECT_EQ(pedal.editor->getPeer()->getBounds().getWidth(), 490);
}

// The title and the value lie on the boost knob's face; every gesture that turns the knob from its
// ring turns it from there too.
TEST(EditorOnScreen, TheBoostKnobTurnsFromItsWholeFace)
{
  struct Case
  {
    const char* gesture;
    std::function<void(OnScreenPedal&, juce::Point<int>)> apply;
    std::function<bool(float)> boostAfter;
    float engagedAfter;
  };
  const Case cases[] = {
    {"drag up", [](OnScreenPedal& p, juce::Point<int> at) { p.drag(at, at.translated(0, -40)); },
     [](float b) { return b > 55.0f; }, 1.0f},
    {"Alt-click", [](OnScreenPedal& p, juce::Point<int> at) { p.click(at, juce::ModifierKeys::altModifier); },
     [](float b) { return b == 0.0f; }, 0.0f},
    {"double-click",
     [](OnScreenPedal& p, juce::Point<int> at) {
       p.click(at);
       p.click(at);
     },
     [](float b) { return b == 0.0f; }, 0.0f},
    {"wheel up", [](OnScreenPedal& p, juce::Point<int> at) { p.wheel(at, 0.5f); }, [](float b) { return b > 50.0f; },
     1.0f},
  };
  for (const auto& c : cases)
    for (const char* label : {"title", "value"})
    {
      OnScreenPedal pedal;
      auto& controls = pedal.editor->centralComponents;
      const auto at = (label[0] == 't' ? controls.titleLabel : controls.valueLabel).getBounds().getCentre();
      ASSERT_TRUE(controls.boostKnob.getBounds().reduced(controls.boostKnob.getWidth() / 4).contains(at));
      ASSERT_EQ(pedal.value(ParameterIds::boost), 50.0f);
      c.apply(pedal, at);
      runMessageLoop(30);
      EXPECT_TRUE(c.boostAfter(pedal.value(ParameterIds::boost)))
        << c.gesture << " on the " << label << ": boost " << pedal.value(ParameterIds::boost);
      EXPECT_EQ(pedal.value(ParameterIds::engaged), c.engagedAfter) << c.gesture << " on the " << label;
    }
}

// Keys meant for the host stay with it: the footswitch and the size button take no keyboard focus
// from a click, and a Return or a space, through the window or sent to the button itself, neither
// switches the pedal nor resizes the window.
TEST(EditorOnScreen, ReturnAndSpaceLeaveThePedalAndTheSizeAlone)
{
  for (const char* name : {"footswitch", "size button"})
  {
    OnScreenPedal pedal;
    juce::Button& button = name[0] == 'f' ? static_cast<juce::Button&>(pedal.editor->centralComponents.engageButton)
                                          : static_cast<juce::Button&>(pedal.editor->resizeButton);
    const auto at = button.getScreenBounds().getCentre() - pedal.editor->getScreenPosition();
    pedal.click(at);
    runMessageLoop(30);
    EXPECT_FALSE(button.hasKeyboardFocus(false)) << name;
    const auto engaged = pedal.value(ParameterIds::engaged);
    const auto width = pedal.editor->getWidth();
    for (const auto& key : {juce::KeyPress(juce::KeyPress::returnKey), juce::KeyPress(juce::KeyPress::spaceKey, {}, ' ')})
      for (const char* route : {"through the window", "to the button"})
      {
        const auto what = juce::String(name) + ", " + key.getTextDescription() + " " + route;
        if (route[0] == 't' && route[1] == 'h')
          pedal.key(key);
        else
          EXPECT_FALSE(static_cast<juce::Component&>(button).keyPressed(key)) << what;
        runMessageLoop(30);
        EXPECT_EQ(pedal.value(ParameterIds::engaged), engaged) << what;
        EXPECT_EQ(pedal.editor->getWidth(), width) << what;
      }
  }
}
