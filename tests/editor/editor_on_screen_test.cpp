#include <gtest/gtest.h>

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

  // Prepared, so the meters read -100 dB: an unprepared processor's 0 dB would latch the clip
  // lights and leave their releases pending when the tests end.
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
