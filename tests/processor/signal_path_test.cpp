/*
 * Tests EqAudioProcessor's signal path at 48 kHz and at other rates. It covers logging and buffer
 * sizing in prepareToPlay, the boost compensation and engage curves, the dry path as a
 * latency-matched delay, and the mono sum through gains and equaliser. It also covers the linear
 * ramps for engage, gains and meters, and behaviour with NaN, infinite, overflowing or zero-length
 * input and with non-finite rates. Most tests split a stream into host blocks through helpers,
 * then compare against exact expected samples or against the same stream cut into other blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>

#include "cookbook_reference.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor_harness.h"
#include "stub_models.h"

namespace
{
using Set = juce::AudioChannelSet;

// Converts decibels to a linear amplitude factor: 6 dB gives about 1.995 and -6 dB about 0.501.
float dbToFactor(double db)
{
  return static_cast<float>(std::pow(10.0, db / 20.0));
}

// Both meters after one block of `n` samples of the constant `level`, engage off (dry output).
struct Meters
{
  float in, out;
};

// A model whose output is always zero, so the wet path is silent and the output shows the dry part
// of a mix alone.
class SilentModel : public nam::DSP
{
public:
  SilentModel() : nam::DSP(1, 1, 48000.0) {}
  void process(double**, double** output, int frames) override { std::fill(output[0], output[0] + frames, 0.0); }
};

// Runs one block of n samples of the constant level on both channels and returns the displayed
// input and output meters afterwards.
Meters blockAt(EqAudioProcessor& p, float level, int n)
{
  juce::AudioBuffer<float> buffer(2, n);
  for (int c = 0; c < 2; ++c)
    juce::FloatVectorOperations::fill(buffer.getWritePointer(c), level, n);
  juce::MidiBuffer midi;
  p.processBlock(buffer, midi);
  return {p.getInputLevelDb(), p.getOutputLevelDb()};
}
} // namespace

TEST(SignalPath, EveryPrepareWritesOneLogLine)
{
  EqAudioProcessor p;
  std::ostringstream captured;
  // Redirects std::cerr into a string stream. The original buffer goes back before any
  // expectation, so cerr never outlives the stream while pointing at it.
  auto* previous = std::cerr.rdbuf(captured.rdbuf());
  p.prepareToPlay(48000.0, 512);
  p.prepareToPlay(44100.0, 256);
  // A non-integral rate and a one-sample block, to check that the rate is printed with its
  // fraction.
  p.prepareToPlay(88200.5, 1);
  std::cerr.rdbuf(previous);
  // The resamplers add their own warnings for the non-integral rate; only the prepare lines here.
  std::string prepareLines;
  std::istringstream lines(captured.str());
  // rfind at position 0 matches only at the start, so only lines beginning with the prepare prefix
  // are kept.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("=== Marrowick", 0) == 0)
      prepareLines += line + "\n";
  // The rate as JUCE 7 writes a double: whole numbers without a decimal point.
  EXPECT_EQ(prepareLines, "=== Marrowick prepareToPlay === sampleRate: 48000 samplesPerBlock: 512\n"
                            "=== Marrowick prepareToPlay === sampleRate: 44100 samplesPerBlock: 256\n"
                            "=== Marrowick prepareToPlay === sampleRate: 88200.5 samplesPerBlock: 1\n");
}

TEST(SignalPath, PrepareSizesTheBuffersForAtLeast8192Samples)
{
  struct Case
  {
    int block;
    size_t size;
  };
  // Buffers hold max(8192, block) samples: 512 and 0 both give 8192, and 10000 gives 10000.
  for (const Case c : {Case{512, 8192}, Case{8192, 8192}, Case{10000, 10000}, Case{0, 8192}})
  {
    EqAudioProcessor p;
    p.prepareToPlay(48000.0, c.block);
    EXPECT_EQ(p.monoInput.size(), c.size) << c.block;
    EXPECT_EQ(p.wetOutput.size(), c.size) << c.block;
    EXPECT_EQ(p.dryBuffer.getNumChannels(), 2);
    EXPECT_EQ(static_cast<size_t>(p.dryBuffer.getNumSamples()), c.size) << c.block;
    EXPECT_EQ(p.getLatencySamples(), p.dryDelayLength);
  }
}

TEST(SignalPath, BoostCompensation)
{
  struct Case
  {
    float boost, db;
  };
  // The cases pin the curve: -12 dB for boosts up to 1, 0 dB from 50 upward, and rising values
  // between, such as -7.5 dB at 25 and -6 dB at 30.
  const Case cases[] = {{0.0f, -12.0f},  {0.5f, -12.0f}, {1.0f, -12.0f}, {13.0f, -9.75f}, {25.0f, -7.5f},
                        {30.0f, -6.0f},  {37.5f, -3.75f}, {50.0f, 0.0f},  {50.1f, 0.0f},  {100.0f, 0.0f}};
  for (const auto& c : cases)
    EXPECT_NEAR(EqAudioProcessor::boostCompensationDb(c.boost), c.db, 1e-5) << c.boost;
}

TEST(SignalPath, EngageTarget)
{
  struct Case
  {
    float engaged, boost, target;
  };
  // The target is 1 only when engaged is above 0.5 and boost is at least 0.05. So 0.5 engaged
  // gives 0, 0.51 gives 1, and a boost of 0.04 gives 0.
  const Case cases[] = {{1.0f, 50.0f, 1.0f}, {0.0f, 50.0f, 0.0f},  {1.0f, 0.0f, 0.0f},   {1.0f, 0.05f, 1.0f},
                        {1.0f, 0.04f, 0.0f}, {0.5f, 50.0f, 0.0f},  {0.51f, 0.1f, 1.0f}, {0.0f, 0.0f, 0.0f}};
  for (const auto& c : cases)
    EXPECT_EQ(EqAudioProcessor::engageTarget(c.engaged, c.boost), c.target) << c.engaged << ", " << c.boost;
}

TEST(SignalPath, DryPathIsTheInputDelayedByTheReportedLatency)
{
  struct Case
  {
    double rate;
    Set in, out;
  };
  const Case cases[] = {{48000.0, Set::stereo(), Set::stereo()}, {48000.0, Set::mono(), Set::stereo()},
                        {48000.0, Set::mono(), Set::mono()},     {44100.0, Set::stereo(), Set::stereo()},
                        {96000.0, Set::mono(), Set::stereo()}};
  for (const auto& c : cases)
  {
    EqAudioProcessor p;
    setLayout(p, c.in, c.out);
    setParameter(p, ParameterIds::engaged, 0.0f);
    p.prepareToPlay(c.rate, 512);
    const int latency = p.getLatencySamples();
    const Channels input{noise(4000, 1), noise(4000, 2)};
    // Only as many input channels as the layout provides are fed, so a mono input keeps one.
    const Channels used(input.begin(), input.begin() + p.getTotalNumInputChannels());
    // Uneven block sizes make the delay carry samples across block boundaries.
    const auto output = runBlocks(p, used, {512, 37, 1000, 1});
    for (size_t ch = 0; ch < output.size(); ++ch)
    {
      // With a mono input, every output channel must carry that one channel, delayed.
      const auto& source = used[std::min(ch, used.size() - 1)];
      for (int i = 0; i < 4000; ++i)
        ASSERT_EQ(output[ch][static_cast<size_t>(i)], i < latency ? 0.0f : source[static_cast<size_t>(i - latency)])
          << c.rate << " " << c.in.getDescription() << " -> " << c.out.getDescription() << ", channel " << ch
          << ", sample " << i;
    }
  }
}

TEST(SignalPath, EmptySlotGivesTheMonoSumWithGainsAndEqualiser)
{
  struct Case
  {
    Set in, out;
  };
  const Case cases[] = {{Set::stereo(), Set::stereo()}, {Set::mono(), Set::stereo()}, {Set::mono(), Set::mono()}};
  constexpr int settle = 9600; // the gain ramps' length at 48 kHz
  constexpr int length = 4000;
  for (const auto& c : cases)
  {
    EqAudioProcessor p;
    p.engine.setModels({}, 30.0f); // no model files
    setLayout(p, c.in, c.out);
    setParameter(p, ParameterIds::inputGain, 6.0f);
    setParameter(p, ParameterIds::outputGain, -3.0f);
    setParameter(p, ParameterIds::boost, 30.0f); // -6 dB compensation
    p.prepareToPlay(48000.0, 512);

    // Silence for the ramps' length comes first. Zeros through the gains and equaliser leave the
    // filter state at zero, so the fresh reference filters below line up with the processor's.
    Channels input{Signal(settle, 0.0f), Signal(settle, 0.0f)};
    const auto left = noise(length, 3), right = noise(length, 4);
    input[0].insert(input[0].end(), left.begin(), left.end());
    input[1].insert(input[1].end(), right.begin(), right.end());
    const bool stereoIn = p.getTotalNumInputChannels() == 2;
    // With a mono input the right signal is dropped, and the expected mono value is then the left
    // signal alone.
    if (!stereoIn)
      input.pop_back();
    const auto output = runBlocks(p, input, {512});

    auto low = CookbookBiquad::peak(48000.0, 160.0, 2.5);
    auto mid = CookbookBiquad::peak(48000.0, 1390.0, -2.3);
    // The net gain is 6 - 6 - 3 = -3 dB, about 0.708.
    const double gain = dbToFactor(6.0) * dbToFactor(-6.0) * dbToFactor(-3.0);
    for (int i = 0; i < length; ++i)
    {
      // Stereo input is averaged into mono, not summed.
      const double mono = stereoIn ? (double(left[size_t(i)]) + right[size_t(i)]) * 0.5 : left[size_t(i)];
      const double expected = mid.process(low.process(mono * gain));
      for (const auto& channel : output)
        ASSERT_NEAR(channel[size_t(settle + i)], expected, 1e-4) << c.in.getDescription() << ", sample " << i;
    }
  }
}

TEST(SignalPath, EngagedAtBoostZeroIsTheDryInput)
{
  EqAudioProcessor p;
  // Boost zero makes the engage target 0, so the output must equal the input exactly. At 48 kHz
  // there is no latency to shift it.
  p.engine.setModels(makeSlotBank(19), 0.0f);
  setParameter(p, ParameterIds::boost, 0.0f);
  p.prepareToPlay(48000.0, 512);
  const Channels input{noise(2000, 5), noise(2000, 6)};
  EXPECT_EQ(runBlocks(p, input, {512}), input);
}

TEST(SignalPath, EngageRampsBetweenWetAndDry)
{
  struct Case
  {
    double rate;
    int length;
  };
  for (const Case c : {Case{48000.0, 720}, Case{44100.0, 661}, Case{96000.0, 1440}})
  {
    // Dry is 1 and the wet path 0 (the model outputs silence, also through the resamplers), so
    // the output is 1 - mix once the dry delay holds ones.
    EqAudioProcessor p;
    // The first block is expected fully wet, and the silent model makes that block all zeros.
    p.engine.setModels({std::make_shared<SilentModel>()}, 50.0f);
    p.prepareToPlay(c.rate, 512);
    const Channels ones{Signal(512, 1.0f), Signal(512, 1.0f)};
    EXPECT_EQ(runBlocks(p, ones, {512})[0], Signal(512, 0.0f)) << "starts fully wet";

    // 600 samples past the ramp show that the level holds once it is reached.
    const Channels longOnes{Signal(size_t(c.length) + 600, 1.0f), Signal(size_t(c.length) + 600, 1.0f)};
    setParameter(p, ParameterIds::engaged, 0.0f);
    const auto off = runBlocks(p, longOnes, {512});
    setParameter(p, ParameterIds::engaged, 1.0f);
    const auto on = runBlocks(p, longOnes, {512});
    for (int i = 0; i < c.length + 600; ++i)
    {
      // The ramp lasts 15 ms truncated to whole samples: 720 at 48 kHz, 661 (from 661.5) at 44.1
      // kHz and 1440 at 96 kHz. Sample i carries (i + 1) / length, so sample 0 at 48 kHz is 1/720.
      const float ramp = i < c.length ? float(i + 1) / float(c.length) : 1.0f;
      ASSERT_NEAR(off[0][size_t(i)], ramp, 2e-4) << c.rate << ", off, sample " << i;
      ASSERT_NEAR(on[0][size_t(i)], 1.0f - ramp, 2e-4) << c.rate << ", on, sample " << i;
      // Both channels carry the same mix.
      ASSERT_EQ(off[1][size_t(i)], off[0][size_t(i)]);
    }
    EXPECT_LT(off[0][size_t(c.length - 2)], 1.0f) << c.rate;
    // The ramp lands exactly on its target at its final sample, length - 1, not one sample later.
    EXPECT_EQ(off[0][size_t(c.length - 1)], 1.0f) << c.rate << ": dry alone on the ramp's last sample";
    EXPECT_EQ(on[0][size_t(c.length - 1)], 0.0f) << c.rate;
  }
}

TEST(SignalPath, InputGainAndCompensationRampToTheirTargets)
{
  struct Case
  {
    const char* parameter;
    float value;
    double rate;
    int length;
    double targetDb;
  };
  // Input gain ramps last 0.2 s (9600 samples at 48 kHz, 8820 at 44.1 kHz), and the compensation
  // ramp lasts 50 ms (2400 at 48 kHz, 2205 at 44.1 kHz). Boost 25 targets -7.5 dB and boost 0
  // targets -12 dB.
  const Case cases[] = {
    {ParameterIds::inputGain, 12.0f, 48000.0, 9600, 12.0},  {ParameterIds::inputGain, 12.0f, 44100.0, 8820, 12.0},
    {ParameterIds::inputGain, -12.0f, 96000.0, 19200, -12.0}, {ParameterIds::boost, 25.0f, 48000.0, 2400, -7.5},
    {ParameterIds::boost, 13.0f, 44100.0, 2205, -9.75},      {ParameterIds::boost, 0.0f, 48000.0, 2400, -12.0},
  };
  for (const auto& c : cases)
  {
    EqAudioProcessor p;
    p.prepareToPlay(c.rate, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    const auto ones = [&] {
      for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 1.0f, 512);
    };
    ones();
    p.processBlock(buffer, midi);
    // With default parameters the model input is 1, so the product of both gains is 1 before the
    // change.
    ASSERT_EQ(p.monoInput[511], 1.0) << "steady before the change";

    // With a mono input of 1 the model's input is the product of the two gains.
    setParameter(p, c.parameter, c.value);
    std::vector<double> seen;
    // Records whole 512-sample blocks until the ramp and at least one block beyond it are
    // captured.
    while (seen.size() < size_t(c.length) + 512)
    {
      ones();
      p.processBlock(buffer, midi);
      seen.insert(seen.end(), p.monoInput.begin(), p.monoInput.begin() + 512);
    }
    const double target = dbToFactor(c.targetDb);
    const auto what = std::string(c.parameter) + " at " + std::to_string(c.rate);
    // Float steps summed over thousands of samples drift a little from the exact line.
    for (int i = 0; i < c.length; ++i)
      ASSERT_NEAR(seen[size_t(i)], 1.0 + (target - 1.0) * (i + 1) / c.length, 1e-3) << what << ", sample " << i;
    // The last two ramp samples must differ, so the target is reached on the ramp's final sample
    // and not earlier.
    EXPECT_NE(seen[size_t(c.length - 2)], seen[size_t(c.length - 1)]) << what;
    // From the ramp's last sample onward the value stays at the target.
    for (size_t i = size_t(c.length - 1); i < seen.size(); ++i)
      ASSERT_FLOAT_EQ(float(seen[i]), float(target)) << what << ", sample " << i;
  }
}

TEST(SignalPath, OutputGainRampsOverAFifthOfASecond)
{
  for (double rate : {44100.0, 48000.0, 96000.0})
  {
    EqAudioProcessor p;
    p.prepareToPlay(rate, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    // One silent block comes first, so the change arrives between blocks while the gain is steady
    // at 1.
    p.processBlock(buffer, midi);
    setParameter(p, ParameterIds::outputGain, 12.0f);
    // 0.2 s floored: 8820 at 44.1 kHz, 9600 at 48 kHz and 19200 at 96 kHz.
    const int length = static_cast<int>(std::floor(0.2 * rate));
    const float target = dbToFactor(12.0);
    int processed = 0;
    // Float steps summed over thousands of samples drift a little from the exact line.
    while (processed < length)
    {
      ASSERT_LT(p.outputGain.current, 0.999f * target) << rate << ": still ramping after " << processed;
      p.processBlock(buffer, midi);
      processed += 512;
      if (processed < length)
      {
        // countdown is the number of samples left. At 48 kHz it is 9600 - 512 = 9088 after one
        // block.
        EXPECT_EQ(p.outputGain.countdown, length - processed) << rate;
        EXPECT_NEAR(p.outputGain.current, 1.0f + (target - 1.0f) * float(processed) / float(length), 5e-3) << rate;
      }
    }
    EXPECT_FLOAT_EQ(p.outputGain.current, target) << rate;
    EXPECT_EQ(p.outputGain.countdown, 0) << rate;
  }
}

TEST(SignalPath, MetersRiseAtOnceAndFallLinearlyOverHalfASecond)
{
  EqAudioProcessor p;
  // Before any prepare the meters read 0, and prepare sets them to -100.
  EXPECT_EQ(p.getInputLevelDb(), 0.0f) << "before the first prepare";
  setParameter(p, ParameterIds::engaged, 0.0f);
  p.prepareToPlay(48000.0, 480);
  EXPECT_EQ(p.getInputLevelDb(), -100.0f);
  EXPECT_EQ(p.getOutputLevelDb(), -100.0f);

  // About -6.02 dB for a constant 0.5.
  const float loud = 20.0f * std::log10(0.5f);
  auto m = blockAt(p, 0.5f, 480);
  EXPECT_NEAR(m.in, loud, 1e-4);
  EXPECT_NEAR(m.out, loud, 1e-4);

  // The fall to -100 dB takes 24000 samples from the first silent block: 50 blocks of 480.
  const float perBlock = (-100.0f - loud) * 480.0f / 24000.0f;
  for (int k = 1; k <= 50; ++k)
  {
    m = blockAt(p, 0.0f, 480);
    // k - 1 because the first silent block sets the target but leaves the displayed value in
    // place, and the fall shows from the next block.
    ASSERT_NEAR(m.in, loud + float(k - 1) * perBlock, 1e-3) << "silent block " << k;
    ASSERT_NEAR(m.out, loud + float(k - 1) * perBlock, 1e-3) << "silent block " << k;
  }
  // After 50 silent blocks the meter is one step short of the floor, and the 51st block reaches
  // -100 exactly.
  EXPECT_GT(m.in, -100.0f);
  m = blockAt(p, 0.0f, 480);
  EXPECT_EQ(m.in, -100.0f);
  EXPECT_EQ(m.out, -100.0f);

  for (int k = 0; k < 10; ++k)
    blockAt(p, 0.0f, 480);
  // Ten more silent blocks first, so the rise is tested from the floor.
  m = blockAt(p, 0.25f, 480);
  EXPECT_NEAR(m.in, 20.0f * std::log10(0.25f), 1e-4) << "a louder block raises the meter at once";
  m = blockAt(p, 0.5f, 480);
  EXPECT_NEAR(m.in, loud, 1e-4);
}

TEST(SignalPath, NanInputReadsAsSilenceOnTheMetersAndLeavesTheBypassDry)
{
  EqAudioProcessor p;
  setParameter(p, ParameterIds::engaged, 0.0f);
  p.prepareToPlay(48000.0, 256);
  juce::AudioBuffer<float> buffer(2, 256);
  buffer.clear();
  buffer.setSample(0, 7, std::numeric_limits<float>::quiet_NaN());
  juce::MidiBuffer midi;
  p.processBlock(buffer, midi);
  // A single NaN in the block makes both meters measure -100 dB.
  EXPECT_EQ(p.getInputLevelDb(), -100.0f);
  EXPECT_EQ(p.getOutputLevelDb(), -100.0f);

  // Disengaged, the output is the dry input whatever the wet path holds.
  const auto loud = blockAt(p, 0.5f, 256);
  EXPECT_NEAR(loud.out, 20.0f * std::log10(0.5f), 1e-4);
  buffer.clear();
  buffer.setSample(1, 3, std::numeric_limits<float>::quiet_NaN());
  p.processBlock(buffer, midi);
  // The measured target drops to -100 while the display keeps the loud block's values, because the
  // fall starts with the next block.
  EXPECT_EQ(p.inputLevelDb.target, -100.0f) << "measured -100 while the meter falls";
  EXPECT_EQ(p.outputLevelDb.target, -100.0f);
  EXPECT_EQ(p.getInputLevelDb(), loud.in);
  EXPECT_EQ(p.getOutputLevelDb(), loud.out);
}

TEST(SignalPath, AnOverloadBeyondFloatRangeReadsAsAHugeFiniteLevel)
{
  // Samples of 1e30 square past float's range: the level must still read as an overload (a clip
  // light latches at 0 dB) and the meter's fall from it must stay finite.
  EqAudioProcessor p;
  setParameter(p, ParameterIds::engaged, 0.0f);
  p.prepareToPlay(48000.0, 256);
  // 1e30 squared is 1e60, beyond float's largest value of about 3.4e38.
  const auto overload = blockAt(p, 1e30f, 256);
  EXPECT_TRUE(std::isfinite(overload.in));
  EXPECT_GT(overload.in, 0.0f);
  EXPECT_TRUE(std::isfinite(overload.out));
  EXPECT_GT(overload.out, 0.0f);
  Meters falling{};
  for (int k = 0; k < 10; ++k)
  {
    falling = blockAt(p, 0.0f, 256);
    ASSERT_TRUE(std::isfinite(falling.in)) << k;
    ASSERT_TRUE(std::isfinite(falling.out)) << k;
  }
  // The fall from the overload reading still moves downward.
  EXPECT_LT(falling.in, overload.in);
}

TEST(SignalPath, OneBadSampleDoesNotSilenceTheEngagedPedal)
{
  // The models' histories hold a NaN for their receptive field (6346 samples); the equaliser
  // drops it at once. Afterwards the wet path is finite again.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
  {
    EqAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
          buffer.setSample(c, i, 0.3f * std::sin(0.05f * float(block * 512 + i)));
      // The bad sample lands at stream sample 512 + 100 = 612. With a 6346-sample history it
      // clears by sample 6958, well before the last block starts at 19 * 512 = 9728.
      if (block == 1)
        buffer.setSample(0, 100, bad);
      p.processBlock(buffer, midi);
    }
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(std::isfinite(buffer.getSample(c, i))) << bad << " channel " << c << " sample " << i;
    // Above -40 dB on the final block means the wet path produces sound again.
    EXPECT_GT(p.getOutputLevelDb(), -40.0f) << bad;
  }
}

TEST(SignalPath, NonFiniteParametersAndRatesStaySafe)
{
  // A NaN boost maps to slot 0 of 19.
  EXPECT_EQ(BoostModelEngine::slotForBoost(std::numeric_limits<float>::quiet_NaN(), 19), 0);

  // A rate the resamplers refuse: the engine runs the models directly instead of throwing.
  BoostModelEngine engine;
  engine.setModels(makeSlotBank(19), 50.0f);
  EXPECT_NO_THROW(engine.prepare(0.5, 8192, 512));
  // Without resamplers there is no resampling delay, so the latency is zero.
  EXPECT_EQ(engine.getLatencySamples(), 0);
  std::vector<double> in(512, 0.25), out(512);
  engine.process(in.data(), out.data(), 512);
  EXPECT_TRUE(std::isfinite(out[511]));

  // The whole processor falls back with the engine: ramps and equaliser as at 48 kHz.
  EqAudioProcessor reference;
  reference.prepareToPlay(48000.0, 512);
  // NaN, 0.5 and a negative rate must each give the same ramp step counts and mid-filter
  // coefficients as a processor prepared at 48 kHz.
  for (double rate : {std::numeric_limits<double>::quiet_NaN(), 0.5, -44100.0})
  {
    EqAudioProcessor p;
    p.prepareToPlay(rate, 512);
    EXPECT_EQ(p.getLatencySamples(), 0) << rate;
    for (auto [ramp, expected] : {std::pair{&p.inputGain, &reference.inputGain}, {&p.outputGain, &reference.outputGain},
                                  {&p.boostCompensation, &reference.boostCompensation}, {&p.wetMix, &reference.wetMix},
                                  {&p.inputLevelDb, &reference.inputLevelDb}})
      EXPECT_EQ(ramp->stepsToTarget, expected->stepsToTarget) << rate;
    const auto c = p.midPeakFilter.getCoefficients();
    const auto e = reference.midPeakFilter.getCoefficients();
    EXPECT_EQ(c.b0, e.b0) << rate;
    EXPECT_EQ(c.a2, e.a2) << rate;
    setParameter(p, ParameterIds::inputGain, 6.0f);
    // +6 dB input gain on a 0.5 block must still give finite output above -20 dB.
    const auto m = blockAt(p, 0.5f, 512);
    EXPECT_TRUE(std::isfinite(m.out)) << rate;
    EXPECT_GT(m.out, -20.0f) << rate;
  }
}

TEST(SignalPath, ZeroSampleBlockChangesNoAudioAndMeasuresSilence)
{
  // The same stream with and without empty blocks between its blocks, while a gain ramp, an
  // engage ramp and a crossfade run.
  Channels outputs[2];
  // The second blocking is the first with empty blocks inserted, so equal outputs show that a
  // zero-sample block changes no audio.
  const std::vector<int> blockings[2] = {{300, 512, 77}, {300, 0, 512, 0, 0, 77, 0}};
  const Channels input{noise(12000, 7), noise(12000, 8)};
  for (int run = 0; run < 2; ++run)
  {
    EqAudioProcessor p;
    p.engine.setModels(makeSlotBank(19), 50.0f);
    p.prepareToPlay(48000.0, 512);
    // Set after prepare, so the gain ramp, crossfade and engage ramp are all running while the
    // stream plays.
    setParameter(p, ParameterIds::inputGain, 5.0f);
    setParameter(p, ParameterIds::boost, 60.0f);
    setParameter(p, ParameterIds::engaged, 0.0f);
    outputs[run] = runBlocks(p, input, blockings[run]);
  }
  EXPECT_EQ(outputs[0], outputs[1]);

  EqAudioProcessor p;
  setParameter(p, ParameterIds::engaged, 0.0f);
  p.prepareToPlay(48000.0, 512);
  const auto loud = blockAt(p, 0.5f, 512);
  const auto afterEmpty = blockAt(p, 0.5f, 0);
  // The empty block still sets both meter targets to -100, while the displayed values stay at the
  // loud block's.
  EXPECT_EQ(p.inputLevelDb.target, -100.0f);
  EXPECT_EQ(p.outputLevelDb.target, -100.0f);
  EXPECT_EQ(afterEmpty.in, loud.in) << "the display starts its fall with the next block";
  EXPECT_EQ(afterEmpty.out, loud.out);
}

TEST(SignalPath, LongBlocksEqualTheSameStreamInPieces)
{
  struct Case
  {
    const char* what;
    int prepared;
    std::vector<int> blocking;
    int longestModelCall; // at most the block size the models were Reset with
  };
  // Prepared for 10000, the buffers take a whole 10000-sample block at once and the models get it
  // in runs of the engine's longest model call; a host that sends more than it announced gets its
  // block split for the models.
  const int longest = BoostModelEngine::kMaxModelBlock;
  // Cases 0 and 1 both total 10000 samples (1 + 511 + 4096 + 3000 + 2392). Cases 2 and 3 differ
  // only in feeding 3000-sample or 256-sample blocks to a processor prepared for 256.
  const Case cases[] = {
    {"longer than 8192, whole", 10000, {10000}, longest},
    {"longer than 8192, in pieces", 10000, {1, 511, 4096, 3000, 2392}, longest},
    {"longer than announced, whole", 256, {3000}, 256},
    {"longer than announced, in pieces", 256, {256}, 256},
  };
  const Channels input{noise(20000, 9), noise(20000, 10)};
  Channels outputs[std::size(cases)];
  for (size_t k = 0; k < std::size(cases); ++k)
  {
    const auto& c = cases[k];
    EqAudioProcessor p;
    const auto bank = makeSlotBank(19, {}, true);
    p.engine.setModels(bank, 50.0f);
    p.prepareToPlay(48000.0, c.prepared);
    setParameter(p, ParameterIds::inputGain, 6.0f);
    setParameter(p, ParameterIds::boost, 60.0f);
    outputs[k] = runBlocks(p, input, c.blocking);
    // Equality, not just a bound: the longest model call must reach the case's limit exactly and
    // never go past it.
    EXPECT_EQ(slotModel(bank, 9).longestBlock, c.longestModelCall) << c.what;
    EXPECT_EQ(slotModel(bank, 10).longestBlock, c.longestModelCall) << c.what;
  }
  EXPECT_EQ(outputs[0], outputs[1]) << cases[0].what;
  EXPECT_EQ(outputs[2], outputs[3]) << cases[2].what;
}

TEST(SignalPath, HostBlockLongerThanTheBuffersIsProcessedWhole)
{
  // 9000 samples where 8192 were prepared for: the block runs in pieces and equals the same stream
  // in announced blocks, meters included.
  struct Run
  {
    Channels output;
    float inputLevel, outputLevel;
  };
  Run runs[2];
  const std::vector<int> blockings[2] = {{9000}, {512}};
  // One channel of 9000 samples, fed to a mono input with a stereo output.
  const Channels input{noise(9000, 13)};
  for (int r = 0; r < 2; ++r)
  {
    EqAudioProcessor p;
    setLayout(p, Set::mono(), Set::stereo());
    p.engine.setModels({std::make_shared<SlotModel>(0.25)}, 50.0f);
    // Prepared for 512, so the buffers hold 8192 samples and the 9000-sample block must run in
    // pieces.
    p.prepareToPlay(48000.0, 512);
    runs[r].output = runBlocks(p, input, blockings[r]);
    runs[r].inputLevel = p.inputLevelDb.target;
    runs[r].outputLevel = p.outputLevelDb.target;
  }
  EXPECT_EQ(runs[0].output[0], runs[1].output[0]);
  EXPECT_EQ(runs[0].output[1], runs[0].output[0]) << "the wet signal reaches both channels";
  // Samples past the buffers' 8192 must differ from the input, so the tail was processed and not
  // passed through.
  for (int i = 8192; i < 9000; ++i)
    ASSERT_NE(runs[0].output[0][size_t(i)], input[0][size_t(i)]) << "processed, sample " << i;
  EXPECT_NEAR(runs[0].inputLevel, runs[1].inputLevel, 3.0f) << "the last piece is measured";
  EXPECT_GT(runs[0].outputLevel, -100.0f);
}
