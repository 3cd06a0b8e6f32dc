#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "nam/slimmable.h"
#include "processor/Parameters.h"
#include "support/editor_harness.h"
#include "support/state_blocks.h"

// Everything a host may do at once: the audio thread processes at 44.1 kHz, another thread
// automates every parameter (boost across slots, so crossfades run), a third narrows and widens
// the bank's slimmable models, and the message thread restores states and opens and closes the
// editor. Run under ThreadSanitizer in CI; here it also checks the output stays finite.
TEST(ProcessorThreads, AudioAutomationSizesStateAndEditorAtOnce)
{
  EqAudioProcessor p;
  p.prepareToPlay(44100.0, 256);

  EqAudioProcessor other;
  for (auto [id, value] : {std::pair{ParameterIds::boost, 0.9f}, {ParameterIds::inputGain, 0.7f},
                           {ParameterIds::outputGain, 0.3f}, {ParameterIds::engaged, 1.0f}})
    other.apvts.getParameter(id)->setValueNotifyingHost(value);
  const auto state = stateblocks::saved(other);

  std::atomic<bool> running{true};
  std::atomic<int> blocks{0}, crossfadingBlocks{0}, badSamples{0};
  std::thread audio([&] {
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    double phase = 0.0;
    while (running.load())
    {
      const int n = 64 + (blocks.load() % 4) * 64;
      buffer.setSize(2, n, false, false, true);
      for (int i = 0; i < n; ++i, phase += 2.0 * M_PI * 220.0 / 44100.0)
        for (int c = 0; c < 2; ++c)
          buffer.setSample(c, i, 0.25f * static_cast<float>(std::sin(phase)));
      p.processBlock(buffer, midi);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
          if (!std::isfinite(buffer.getSample(c, i)))
            badSamples.fetch_add(1);
      crossfadingBlocks.fetch_add(p.engine.crossfading ? 1 : 0);
      blocks.fetch_add(1);
    }
  });

  std::thread automation([&] {
    juce::Random random(3);
    const char* ids[] = {ParameterIds::boost, ParameterIds::inputGain, ParameterIds::outputGain, ParameterIds::engaged};
    while (running.load())
    {
      for (const char* id : ids)
        p.apvts.getParameter(id)->setValueNotifyingHost(random.nextFloat());
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });

  std::thread sizes([&] {
    double size = 0.25;
    while (running.load())
    {
      for (const auto& model : p.models)
        if (auto* slimmable = dynamic_cast<nam::SlimmableModel*>(model.get()))
          slimmable->SetSlimmableSize(size);
      size = size < 0.5 ? 1.0 : 0.25;
      std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
  });

  for (int round = 0; round < 25; ++round)
  {
    p.setStateInformation(state.data(), static_cast<int>(state.size()));
    auto editor = openEditor(p);
    ASSERT_NE(editor, nullptr);
    runMessageLoop(12);
    editor.reset();
    runMessageLoop(3);
  }
  running = false;
  audio.join();
  automation.join();
  sizes.join();

  EXPECT_GT(blocks.load(), 50);
  EXPECT_GT(crossfadingBlocks.load(), 0) << "boost automation must cross slots";
  EXPECT_EQ(badSamples.load(), 0);
}
