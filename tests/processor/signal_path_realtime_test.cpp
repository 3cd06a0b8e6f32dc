/*
 * Checks that processBlock keeps to realtime rules: no heap allocation while parameters change,
 * crossfades run and block sizes vary, and the SSE control word set to flush denormals during
 * processing and restored afterwards. FpModeProbe captures the MXCSR value seen inside a model's
 * process call. SavedFpMode puts the test thread's own value back when it goes out of scope.
 * Allocation counting wraps only each processBlock call, and parameter changes fall between
 * blocks.
 */
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <functional>
#include <map>

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor_harness.h"
#include "stub_models.h"
#include "support/alloc_counter.h"

namespace
{
// MXCSR bit 15 (flush-to-zero) and bit 6 (denormals-are-zero), the two bits that must be set
// inside processBlock.
constexpr unsigned flushToZero = 0x8000;
constexpr unsigned denormalsAreZero = 0x0040;

// Notes the SSE control word the audio thread runs the model with.
class FpModeProbe : public nam::DSP
{
public:
  FpModeProbe() : nam::DSP(1, 1, 48000.0) {}
  void process(double** input, double** output, int num_frames) override
  {
    // Read inside process so it records the mode the audio path runs models under, not the test
    // thread's mode.
    seenMode = _mm_getcsr();
    nam::DSP::process(input, output, num_frames);
  }
  unsigned seenMode = 0;
};

// Restores the test thread's SSE control word however the test ends.
struct SavedFpMode
{
  SavedFpMode() : mode(_mm_getcsr()) {}
  ~SavedFpMode() { _mm_setcsr(mode); }
  unsigned mode;
};
} // namespace

TEST(SignalPathRealtime, ProcessBlockAllocatesNothing)
{
  // Changes made between blocks, as a host would; the blocks themselves are counted.
  const std::map<int, std::function<void(EqAudioProcessor&)>> changes = {
    {10, [](auto& p) { setParameter(p, ParameterIds::inputGain, 9.0f); }},
    {20, [](auto& p) { setParameter(p, ParameterIds::outputGain, -7.0f); }},
    {30, [](auto& p) { setParameter(p, ParameterIds::boost, 60.0f); }}, // crossfade
    {35, [](auto& p) { setParameter(p, ParameterIds::boost, 70.0f); }}, // restarted crossfade
    {60, [](auto& p) { setParameter(p, ParameterIds::engaged, 0.0f); }},
    {70, [](auto& p) { setParameter(p, ParameterIds::engaged, 1.0f); }},
    {80, [](auto& p) { setParameter(p, ParameterIds::boost, 0.0f); }},
    {85, [](auto& p) { setParameter(p, ParameterIds::boost, 95.0f); }}, // the empty slot
    {90, [](auto& p) { setParameter(p, ParameterIds::boost, 100.0f); }},
  };
  for (double rate : {48000.0, 44100.0, 96000.0})
  {
    EqAudioProcessor p;
    const auto bank = makeSlotBank(19, {17}, true);
    p.engine.setModels(bank, 50.0f);
    p.prepareToPlay(rate, 512);

    juce::MidiBuffer midi;
    // Four reusable buffers of 512, 0, 8192 and 100 samples. All are built before any counting
    // starts, so their own allocation is not counted.
    juce::AudioBuffer<float> buffers[] = {juce::AudioBuffer<float>(2, 512), juce::AudioBuffer<float>(2, 0),
                                          juce::AudioBuffer<float>(2, 8192), juce::AudioBuffer<float>(2, 100)};
    const auto signal = noise(8192, 14);
    size_t allocations = 0;
    bool crossfaded = false;
    for (int b = 0; b < 150; ++b)
    {
      if (auto change = changes.find(b); change != changes.end())
        change->second(p);
      // Picks a size per block. Every 37th block (b = 36, 73, ...) is 8192 samples. Failing that,
      // every 11th (b = 10, 21, ...) is empty, and failing that, every 7th (b = 6, 13, ...) is 100
      // samples. All others are 512.
      auto& buffer = buffers[b % 37 == 36 ? 2 : b % 11 == 10 ? 1 : b % 7 == 6 ? 3 : 0];
      for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::copy(buffer.getWritePointer(c), signal.data(), buffer.getNumSamples());
      {
        const AllocationCounter counter;
        p.processBlock(buffer, midi);
        allocations += counter.count();
      }
      // Accumulated over the run because a crossfade can finish before the last block, and one
      // crossfading block is enough.
      crossfaded = crossfaded || p.engine.crossfading;
    }
    EXPECT_EQ(allocations, 0u) << rate;
    EXPECT_TRUE(crossfaded) << "the run must include a crossfade";
    // The last change sets boost 100, which must leave the engine on index 18, the last of the 19
    // slots.
    EXPECT_EQ(p.engine.currentModelIndex, 18);
  }
}

TEST(SignalPathRealtime, TheRealModelBankAllocatesNothingThroughCrossfades)
{
  // There is no setModels call, so the processor runs with the bank it holds by default.
  for (double rate : {48000.0, 44100.0})
  {
    EqAudioProcessor p;
    p.prepareToPlay(rate, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffers[] = {juce::AudioBuffer<float>(2, 512), juce::AudioBuffer<float>(2, 8192),
                                          juce::AudioBuffer<float>(2, 77)};
    const auto signal = noise(8192, 15);
    size_t allocations = 0;
    int crossfadingBlocks = 0;
    for (int b = 0; b < 60; ++b)
    {
      // Boost changes at b = 2, 14, 26, 38 and 50. It goes to 90 at b = 2, 26 and 50 and to 15 at
      // b = 14 and 38, so the fades alternate in direction.
      if (b % 12 == 2)
        setParameter(p, ParameterIds::boost, b % 24 == 2 ? 90.0f : 15.0f); // crossfades both ways
      if (b == 40)
        setParameter(p, ParameterIds::boost, 60.0f); // restarts the running fade
      auto& buffer = buffers[b % 13 == 12 ? 1 : b % 5 == 4 ? 2 : 0];
      for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::copy(buffer.getWritePointer(c), signal.data(), buffer.getNumSamples());
      {
        const AllocationCounter counter;
        p.processBlock(buffer, midi);
        allocations += counter.count();
      }
      crossfadingBlocks += p.engine.crossfading ? 1 : 0;
    }
    EXPECT_EQ(allocations, 0u) << rate;
    // More than 20 of the 60 blocks must be mid-crossfade, so the counted blocks really exercise
    // fading.
    EXPECT_GT(crossfadingBlocks, 20) << rate;
  }
}

TEST(SignalPathRealtime, FlushToZeroIsOnInsideProcessBlockAndRestoredAfter)
{
  // Declared first so the thread's mode is restored even when an assertion ends the test early.
  const SavedFpMode saved;
  EqAudioProcessor p;
  const auto probe = std::make_shared<FpModeProbe>();
  p.engine.setModels({probe}, 50.0f);
  p.prepareToPlay(48000.0, 64);
  juce::AudioBuffer<float> buffer(2, 64);
  juce::MidiBuffer midi;

  // The default mode, and round-toward-zero, which the caller owns and must get back.
  for (unsigned callerMode : {0x1F80u, 0x7F80u})
  {
    _mm_setcsr(callerMode);
    buffer.clear();
    p.processBlock(buffer, midi);
    const unsigned after = _mm_getcsr();
    // Puts the test thread's mode back before the expectations run, so they are evaluated under
    // the usual mode.
    _mm_setcsr(saved.mode);
    EXPECT_EQ(probe->seenMode & (flushToZero | denormalsAreZero), flushToZero | denormalsAreZero) << callerMode;
    // The low six MXCSR bits are exception status flags that processing may set, so only the
    // control bits are compared.
    EXPECT_EQ(after & ~0x3Fu, callerMode) << "the caller's mode is restored (status flags aside)";
  }
}
