#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "processor/Parameters.h"
#include "support/editor_harness.h"

// Hosts open and close the editor at any time while audio runs. Under the sanitizers this shows
// any touch of a destroyed component (a timer, a clip light's release) or a leak. The input clips,
// so most editors close with their input light latched and its release running.
TEST(EditorLifecycle, OpensAndClosesAHundredTimesWhileAudioRuns)
{
  EqAudioProcessor p;
  p.prepareToPlay(48000.0, 128);
  std::atomic<bool> running{true};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    juce::Random random(7);
    while (running.load())
    {
      // The same noise on both sides, about 1 dB above full scale.
      for (int i = 0; i < 128; ++i)
      {
        const float x = 4.0f * (random.nextFloat() - 0.5f);
        buffer.setSample(0, i, x);
        buffer.setSample(1, i, x);
      }
      p.processBlock(buffer, midi);
      blocks.fetch_add(1);
    }
  });

  int closedLatched = 0;
  for (int i = 0; i < 100; ++i)
  {
    auto editor = openEditor(p);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(p.getActiveEditor(), editor.get());
    // Long enough for a few meter ticks; every third editor also resizes.
    runMessageLoop(15);
    if (i % 3 == 0)
      editor->buttonClicked(&editor->resizeButton);
    closedLatched += editor->inputClip.latched ? 1 : 0;
    editor.reset();
    EXPECT_EQ(p.getActiveEditor(), nullptr);
  }
  running = false;
  audio.join();
  EXPECT_GT(blocks.load(), 0);
  EXPECT_GT(closedLatched, 0);
}
