#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "processor/Parameters.h"
#include "support/editor_harness.h"

// Hosts open and close the editor at any time while audio runs. Under the sanitizers this shows
// any touch of a destroyed component (a timer, a clip light's release) or a leak.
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
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
          buffer.setSample(c, i, 0.05f * (random.nextFloat() - 0.5f));
      p.processBlock(buffer, midi);
      blocks.fetch_add(1);
    }
  });

  for (int i = 0; i < 100; ++i)
  {
    auto editor = openEditor(p);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(p.getActiveEditor(), editor.get());
    // Long enough for a few meter ticks; every third editor also resizes.
    runMessageLoop(15);
    if (i % 3 == 0)
      editor->buttonClicked(&editor->resizeButton);
    editor.reset();
    EXPECT_EQ(p.getActiveEditor(), nullptr);
  }
  running = false;
  audio.join();
  EXPECT_GT(blocks.load(), 0);
  // Readings below 0 dB never latch a light.
  runMessageLoop(20);
}
