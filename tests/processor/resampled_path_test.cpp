/*
 * Checks how the processor and its BoostModelEngine handle host sample rates other than the 48 kHz
 * the models are built for. ScalingModel multiplies by a fixed gain and records every Reset and
 * its longest process call. scalingBank builds 19 of them with distinct gains, so a test can see
 * what rate and block size each model was prepared for and whether process ever goes past it. The
 * tests cover reported latency against the dry delay, model reset sizes, splitting of long host
 * blocks, output that does not depend on block size, and a processBlock that allocates nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "support/alloc_counter.h"

namespace
{
// Scales its input by a per-slot gain and remembers how it was prepared.
class ScalingModel : public nam::DSP
{
public:
  // Declares one input and one output channel at 48 kHz, the rate the engine is expected to Reset
  // models with.
  explicit ScalingModel(double gain) : nam::DSP(1, 1, 48000.0), gain(gain) {}
  // Records the longest frame count seen, so a test can compare it with the block size of the
  // model's last Reset.
  void process(double** input, double** output, int frames) override
  {
    longestBlock = std::max(longestBlock, frames);
    for (int i = 0; i < frames; ++i)
      output[0][i] = gain * input[0][i];
  }
  // Logs every Reset before passing it on, so a test can assert one Reset per prepare and read its
  // rate and block size.
  void Reset(double sampleRate, int maxBufferSize) override
  {
    resets.push_back({sampleRate, maxBufferSize});
    nam::DSP::Reset(sampleRate, maxBufferSize);
  }
  double gain;
  int longestBlock = 0;
  // Each entry is one Reset call as (sample rate, max buffer size), in call order.
  std::vector<std::pair<double, int>> resets;
};

// Gains run from 0.5 for slot 0 to 1.4 for slot 18 in steps of 0.05, so each slot scales its input
// differently.
std::vector<std::shared_ptr<nam::DSP>> scalingBank()
{
  std::vector<std::shared_ptr<nam::DSP>> bank;
  for (int i = 0; i < 19; ++i)
    bank.push_back(std::make_shared<ScalingModel>(0.5 + 0.05 * i));
  return bank;
}

// Converts a value in the parameter's own units to the normalised 0..1 range, then sets it with
// host notification, as host automation would.
void setParameter(EqAudioProcessor& p, const char* id, float value)
{
  auto* param = p.apvts.getParameter(id);
  param->setValueNotifyingHost(param->convertTo0to1(value));
}

std::vector<float> channel(const juce::AudioBuffer<float>& b, int c)
{
  return std::vector<float>(b.getReadPointer(c), b.getReadPointer(c) + b.getNumSamples());
}
} // namespace

// With engage off the output is the dry signal alone, so an impulse must come out exactly at the
// reported latency. At 48 kHz the latency is zero and the impulse stays at sample 0.
TEST(ResampledPath, LatencyReportedAndDryDelayMatches)
{
  struct Case
  {
    double rate;
    int latency;
  };
  for (const auto& c : {Case{44100.0, 27}, Case{48000.0, 0}, Case{88200.0, 39}, Case{96000.0, 42}})
  {
    EqAudioProcessor p;
    setParameter(p, ParameterIds::engaged, 0.0f); // dry only
    p.prepareToPlay(c.rate, 256);
    EXPECT_EQ(p.getLatencySamples(), c.latency) << c.rate;
    EXPECT_EQ(p.dryDelayLength, c.latency) << c.rate;

    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    buffer.setSample(1, 0, -0.5f);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    // Every sample other than the delayed impulse must be exactly zero, and each channel keeps its
    // own value (1 and -0.5), so the dry path mixes no channels.
    for (int i = 0; i < 256; ++i)
    {
      ASSERT_EQ(buffer.getSample(0, i), i == c.latency ? 1.0f : 0.0f) << c.rate << " sample " << i;
      ASSERT_EQ(buffer.getSample(1, i), i == c.latency ? -0.5f : 0.0f) << c.rate << " sample " << i;
    }
  }
}

TEST(ResampledPath, ModelsAreResetAtTheModelRateWithTheResampledBlock)
{
  struct Case
  {
    double rate;
    int block, modelBlock;
  };
  const Case cases[] = {{44100.0, 512, 574}, {48000.0, 512, 512}, {96000.0, 512, 272}, {44100.0, 0, 18}};
  for (const auto& c : cases)
  {
    BoostModelEngine engine;
    const auto bank = scalingBank();
    engine.setModels(bank, 50.0f);
    // The capacity passed is max(8192, block), which is 8192 for every case here because no
    // announced block exceeds it.
    engine.prepare(c.rate, std::max(8192, c.block), c.block);
    for (const auto& model : bank)
    {
      const auto& resets = static_cast<ScalingModel&>(*model).resets;
      // Exactly one Reset per model per prepare, at 48000 whatever the host rate.
      ASSERT_EQ(resets.size(), 1u);
      EXPECT_EQ(resets[0].first, 48000.0);
      EXPECT_EQ(resets[0].second, c.modelBlock) << c.rate << " / " << c.block;
    }
  }
}

TEST(ResampledPath, ModelsNeverSeeMoreFramesThanTheyWereResetFor)
{
  // A host that sends longer blocks than it announced must not push a model past its prepared
  // size (that would make it allocate on the audio thread).
  for (double rate : {44100.0, 48000.0, 96000.0})
  {
    BoostModelEngine engine;
    const auto bank = scalingBank();
    engine.setModels(bank, 50.0f);
    // Announces 256-sample blocks, then processes 8192 frames in one call, 32 times the announced
    // size.
    engine.prepare(rate, 8192, 256);
    std::vector<double> in(8192, 0.25), out(8192);
    engine.process(in.data(), out.data(), 8192);
    const auto& model = static_cast<ScalingModel&>(*bank[9]);
    // Slot 9's longest process call must not exceed the block size of its most recent Reset.
    EXPECT_LE(model.longestBlock, model.resets.back().second) << rate;
  }
}

TEST(ResampledPath, LongHostBlockEqualsTheSameStreamInPieces)
{
  // Prepared for 10000-sample blocks at 44.1 kHz: each block goes through the containers in
  // pieces, and the result matches an instance fed 1000-sample blocks.
  const int total = 30000;
  juce::AudioBuffer<float> input(2, total);
  for (int i = 0; i < total; ++i)
  {
    input.setSample(0, i, 0.4f * std::sin(0.031f * i));
    input.setSample(1, i, 0.3f * std::sin(0.017f * i));
  }

  // Builds a fresh processor for each block size so both renders start from the same state, then
  // processes a copy of the input in place, block by block.
  auto render = [&](int block) {
    EqAudioProcessor p;
    p.engine.setModels(scalingBank(), 50.0f);
    p.prepareToPlay(44100.0, block);
    juce::AudioBuffer<float> out(input);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += block)
    {
      // This buffer refers to out's channel memory starting at start, so processBlock writes
      // straight into out. The final piece is shortened to whatever remains of total.
      juce::AudioBuffer<float> piece(out.getArrayOfWritePointers(), 2, start, std::min(block, total - start));
      p.processBlock(piece, midi);
    }
    return out;
  };
  // 30000 samples make 3 blocks of 10000 or 30 blocks of 1000, and the two results must agree to
  // 1e-6 on every sample.
  const auto whole = render(10000);
  const auto pieces = render(1000);
  for (int c = 0; c < 2; ++c)
  {
    const auto a = channel(whole, c), b = channel(pieces, c);
    for (int i = 0; i < total; ++i)
      ASSERT_NEAR(a[static_cast<size_t>(i)], b[static_cast<size_t>(i)], 1e-6f) << "channel " << c << " sample " << i;
  }
}

TEST(ResampledPath, ProcessBlockAllocatesNothingAt44k1)
{
  EqAudioProcessor p;
  p.engine.setModels(scalingBank(), 50.0f);
  p.prepareToPlay(44100.0, 512);
  juce::AudioBuffer<float> buffer(2, 512);
  juce::MidiBuffer midi;
  // Refills the buffer each block with a sine whose phase continues across blocks and is offset by
  // one radian between channels.
  auto fill = [&](int block) {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 512; ++i)
        buffer.setSample(c, i, 0.3f * std::sin(0.05f * (block * 512 + i) + c));
  };

  std::size_t allocations = 0;
  for (int block = 0; block < 200; ++block)
  {
    fill(block);
    // Parameter changes come from other threads in a host; only the audio thread is counted.
    if (block == 20)
      setParameter(p, ParameterIds::boost, 80.0f); // crossfade to another slot
    if (block == 60)
      setParameter(p, ParameterIds::engaged, 0.0f);
    if (block == 90)
      setParameter(p, ParameterIds::inputGain, 6.0f);
    if (block == 120)
      setParameter(p, ParameterIds::boost, 0.0f);
    // Created after this iteration's setParameter call, so only allocations made while
    // processBlock runs are counted.
    AllocationCounter counter;
    p.processBlock(buffer, midi);
    allocations += counter.count();
  }
  EXPECT_EQ(allocations, 0u);
}
