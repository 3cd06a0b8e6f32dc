#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "processor/BoostModelEngine.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "stub_models.h"

namespace
{
constexpr int block = 512;

struct Smoothing
{
  float b0, b1, a1;
};

// The 3 kHz one-pole low-pass by the bilinear transform, from its textbook form.
Smoothing smoothingAt(double rate)
{
  const float k = static_cast<float>(std::tan(std::acos(-1.0) * 3000.0 / rate));
  return {k / (1.0f + k), k / (1.0f + k), (k - 1.0f) / (1.0f + k)};
}

// Crossfade output for an old model that outputs `from` and a new one that outputs `to`, sample
// by sample as the fade is defined: a linear mix, low-passed at the start and plain at the end.
// The low-pass starts at rest on `last`, the sample out just before the switch.
std::vector<double> crossfadeOf(double from, double to, int length, const Smoothing& s, float last)
{
  std::vector<double> out;
  float x1 = last, y1 = last;
  for (int i = 0; i < length; ++i)
  {
    const float t = static_cast<float>(i) / static_cast<float>(length);
    const float x = static_cast<float>(double(t) * to + double(1.0f - t) * from);
    const float y = (s.b0 * x + s.b1 * x1) - s.a1 * y1;
    out.push_back(double(t * x + (1.0f - t) * y));
    x1 = x;
    y1 = y;
  }
  return out;
}

// An engine over 19 slot models (slot i outputs input + i + 1), started at boost 50 (slot 9).
struct EngineFixture : ::testing::Test
{
  EngineFixture() : bank(makeSlotBank(19)) { start(); }

  void start(double rate = 48000.0)
  {
    engine.setModels(bank, 50.0f);
    engine.prepare(rate, 8192, block);
  }

  std::vector<double> run(int n = block)
  {
    input.assign(static_cast<size_t>(n), 0.0);
    std::vector<double> out(static_cast<size_t>(n), -1.0);
    engine.process(input.data(), out.data(), n);
    return out;
  }

  void select(float boost) { engine.targetModelIndex.store(engine.slotForBoost(boost)); }

  std::vector<std::shared_ptr<nam::DSP>> bank;
  BoostModelEngine engine;
  std::vector<double> input;
};

void expectAll(const std::vector<double>& out, int from, int to, double value, const char* what)
{
  for (int i = from; i < to; ++i)
    ASSERT_EQ(out[static_cast<size_t>(i)], value) << what << " at " << i;
}
} // namespace

TEST_F(EngineFixture, StartsOnTheSlotOfTheBoostValue)
{
  EXPECT_EQ(engine.numModels, 19);
  EXPECT_EQ(engine.currentModelIndex, 9);
  EXPECT_EQ(engine.targetModelIndex.load(), 9);
  EXPECT_EQ(engine.activeModel, bank[9]);
  EXPECT_EQ(engine.previousModel, bank[9]);
  expectAll(run(), 0, block, 10.0, "slot 9");
}

TEST_F(EngineFixture, CrossfadeStartsAtTheNextBlockAndEndsAfterItsLength)
{
  const auto expected = crossfadeOf(10.0, 11.0, 9600, smoothingAt(48000.0), 10.0f);
  expectAll(run(), 0, block, 10.0, "before the switch");
  select(60.0f);
  EXPECT_EQ(engine.activeModel, bank[9]) << "nothing switches before the audio thread's next block";

  std::vector<double> fade;
  for (int b = 1; b <= 18; ++b)
  {
    const auto out = run();
    fade.insert(fade.end(), out.begin(), out.end());
    EXPECT_TRUE(engine.crossfading) << "block " << b;
  }
  const auto last = run();
  fade.insert(fade.end(), last.begin(), last.begin() + 384);
  ASSERT_EQ(fade.size(), expected.size());
  for (size_t i = 0; i < fade.size(); ++i)
    ASSERT_NEAR(fade[i], expected[i], 1e-6) << i;

  EXPECT_NEAR(fade[0], 10.0, 1e-5) << "the first faded sample continues the signal";
  EXPECT_EQ(engine.smoothB0, smoothingAt(48000.0).b0);
  expectAll(last, 384, block, 11.0, "after the fade, in its 19th block");
  EXPECT_FALSE(engine.crossfading);
  EXPECT_EQ(engine.previousModel, engine.activeModel);
  EXPECT_EQ(engine.crossfadePos, 0);
  EXPECT_EQ(engine.smoothX1, 0.0f);
  EXPECT_EQ(engine.smoothY1, 0.0f);

  const int oldCalls = slotModel(bank, 9).calls;
  expectAll(run(), 0, block, 11.0, "next block");
  EXPECT_EQ(slotModel(bank, 9).calls, oldCalls) << "the old model stops with the fade";
}

TEST_F(EngineFixture, SecondSwitchRestartsFromTheModelBeingFadedIn)
{
  select(60.0f);
  run();
  const float last = static_cast<float>(run().back());
  const int slot9Calls = slotModel(bank, 9).calls;
  select(70.0f);
  const auto out = run();
  EXPECT_EQ(engine.activeModel, bank[12]);
  EXPECT_EQ(engine.previousModel, bank[10]);
  EXPECT_EQ(engine.crossfadePos, block);
  EXPECT_EQ(slotModel(bank, 9).calls, slot9Calls) << "model 9 is dropped at once";
  const auto expected = crossfadeOf(11.0, 13.0, 9600, smoothingAt(48000.0), last);
  for (int i = 0; i < block; ++i)
    ASSERT_NEAR(out[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 1e-6) << i;
}

TEST_F(EngineFixture, SwitchesToAndFromNoModelAreImmediate)
{
  struct Case
  {
    const char* what;
    std::vector<int> emptySlots;
    int to;
    double during; // offset while `to` is selected; 0 for pass-through
  };
  const Case cases[] = {
    {"empty slot", {11}, 11, 0.0},
    {"slot outside the bank", {}, 25, 0.0},
    {"negative slot", {}, -1, 0.0},
  };
  for (const auto& c : cases)
  {
    bank = makeSlotBank(19, c.emptySlots);
    start();
    engine.targetModelIndex.store(c.to);
    input.assign(block, 0.0);
    for (int i = 0; i < block; ++i)
      input[static_cast<size_t>(i)] = 0.001 * i;
    std::vector<double> out(block);
    engine.process(input.data(), out.data(), block);
    EXPECT_EQ(out, input) << c.what << ": pass-through from the first sample";
    EXPECT_FALSE(engine.crossfading) << c.what;
    EXPECT_EQ(engine.currentModelIndex, c.to) << c.what;

    engine.targetModelIndex.store(9);
    engine.process(input.data(), out.data(), block);
    EXPECT_FALSE(engine.crossfading) << c.what;
    for (int i = 0; i < block; ++i)
      ASSERT_EQ(out[static_cast<size_t>(i)], input[static_cast<size_t>(i)] + 10.0) << c.what << " back, at " << i;
  }
}

TEST_F(EngineFixture, EmptyBankPassesThroughAndNeverFades)
{
  for (const auto& empty : {std::vector<std::shared_ptr<nam::DSP>>{}, std::vector<std::shared_ptr<nam::DSP>>(19)})
  {
    engine.setModels(empty, 50.0f);
    engine.prepare(48000.0, 8192, block);
    for (int target : {0, 3, 18})
    {
      engine.targetModelIndex.store(target);
      std::vector<double> in(block, 0.25), out(block, 0.0);
      engine.process(in.data(), out.data(), block);
      EXPECT_EQ(out, in);
      EXPECT_FALSE(engine.crossfading);
    }
  }
}

TEST_F(EngineFixture, SlotsSharingAModelSwitchWithoutAFade)
{
  bank[10] = bank[9];
  start();
  select(60.0f);
  expectAll(run(), 0, block, 10.0, "same model");
  EXPECT_FALSE(engine.crossfading);
  EXPECT_EQ(engine.currentModelIndex, 10);
}

TEST_F(EngineFixture, PrepareDropsARunningCrossfade)
{
  select(60.0f);
  run();
  ASSERT_TRUE(engine.crossfading);
  engine.prepare(48000.0, 8192, block);
  EXPECT_FALSE(engine.crossfading);
  EXPECT_EQ(engine.crossfadePos, 0);
  EXPECT_EQ(engine.activeModel, bank[10]);
  EXPECT_EQ(engine.currentModelIndex, 10);
  expectAll(run(), 0, block, 11.0, "the new model alone");
}

TEST_F(EngineFixture, PrepareResetsEveryModelAtTheModelRate)
{
  struct Case
  {
    double rate;
    int blockSize, modelBlock, crossfadeLength, latency;
  };
  // Models are reset for the frames of one host block, but for no more than the engine's longest
  // model call, however long the host's blocks are at the model rate.
  const int longest = BoostModelEngine::kMaxModelBlock;
  const Case cases[] = {
    {48000.0, 512, 512, 9600, 0},       {48000.0, 0, 1, 9600, 0},         {48000.0, 10000, longest, 9600, 0},
    {44100.0, 512, 574, 8820, 27},      {96000.0, 512, 272, 19200, 42},   {88200.0, 64, 51, 17640, 39},
    {8000.0, 8192, longest, 1600, 17},   {44100.0, 8192, longest, 8820, 27},
  };
  bank = makeSlotBank(19, {4});
  engine.setModels(bank, 50.0f);
  for (const auto& c : cases)
  {
    engine.prepare(c.rate, std::max(8192, c.blockSize), c.blockSize);
    for (int s = 0; s < 19; ++s)
    {
      if (s == 4)
        continue;
      const auto& resets = slotModel(bank, s).resets;
      ASSERT_FALSE(resets.empty());
      EXPECT_EQ(resets.back().sampleRate, 48000.0) << c.rate;
      EXPECT_EQ(resets.back().maxBufferSize, c.modelBlock) << c.rate << " / " << c.blockSize;
      slotModel(bank, s).resets.clear();
    }
    EXPECT_EQ(engine.crossfadeLength, c.crossfadeLength) << c.rate;
    const auto s = smoothingAt(c.rate);
    EXPECT_EQ(engine.smoothB0, s.b0) << c.rate;
    EXPECT_EQ(engine.smoothB1, s.b1) << c.rate;
    EXPECT_EQ(engine.smoothA1, s.a1) << c.rate;
    EXPECT_EQ(engine.crossfadeScratch.size(), static_cast<size_t>(std::max(8192, c.blockSize)));
    EXPECT_EQ(engine.getLatencySamples(), c.latency) << c.rate;
  }
}

TEST_F(EngineFixture, ModelsNeverSeeABlockLongerThanTheirResetSize)
{
  bank = makeSlotBank(19, {}, true);
  engine.setModels(bank, 50.0f);
  engine.prepare(48000.0, 8192, 256);
  select(60.0f); // both models run
  std::vector<double> in(3000), out(3000);
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = std::sin(0.01 * static_cast<double>(i));
  engine.process(in.data(), out.data(), 3000);
  EXPECT_EQ(slotModel(bank, 10).longestBlock, 256);
  EXPECT_EQ(slotModel(bank, 9).longestBlock, 256);

  // The pieces join up: a stateful model run in pieces matches one unbroken run.
  SlotModel reference(1.0);
  reference.withMemory = true;
  std::vector<double> whole(3000);
  double* inPtr[1] = {in.data()};
  double* outPtr[1] = {whole.data()};
  reference.process(inPtr, outPtr, 3000);

  const auto one = makeSlotBank(1, {}, true);
  BoostModelEngine single;
  single.setModels(one, 0.0f);
  single.prepare(48000.0, 8192, 100);
  std::vector<double> pieces(3000);
  single.process(in.data(), pieces.data(), 3000);
  EXPECT_EQ(pieces, whole);
  EXPECT_EQ(slotModel(one, 0).longestBlock, 100);
}

TEST(EngineInProcessor, BoostMoveInsideOneSlotDoesNothing)
{
  EqAudioProcessor p;
  const auto bank = makeSlotBank(19);
  p.engine.setModels(bank, 50.0f);
  p.prepareToPlay(48000.0, block);
  juce::AudioBuffer<float> buffer(2, block);
  juce::MidiBuffer midi;
  for (float boost : {55.0f, 50.0f, 55.5f})
  {
    auto* param = p.apvts.getParameter(ParameterIds::boost);
    param->setValueNotifyingHost(param->convertTo0to1(boost));
    buffer.clear();
    p.processBlock(buffer, midi);
    EXPECT_FALSE(p.engine.crossfading) << boost;
    EXPECT_EQ(p.engine.activeModel, bank[9]) << boost;
  }
  auto* param = p.apvts.getParameter(ParameterIds::boost);
  param->setValueNotifyingHost(param->convertTo0to1(60.0f));
  p.processBlock(buffer, midi);
  EXPECT_TRUE(p.engine.crossfading);
  EXPECT_EQ(p.engine.activeModel, bank[10]);
}

TEST(EngineCrossfade, BetweenIdenticalModelsTheOutputIsTheSteadyRun)
{
  // Every slot the same identity model: whatever a crossfade adds to the steady output is the
  // crossfade's own fault. A level held steady long enough that the low-pass has nothing to do;
  // it changes between switches so that stale history in a container would show.
  struct Event
  {
    int block;
    float boost;
  };
  // A fade lasts under 38 blocks at 96 kHz; the last two switches restart one.
  const Event switches[] = {{3, 60.0f}, {60, 80.0f}, {63, 20.0f}, {66, 100.0f}};
  for (double rate : {48000.0, 44100.0, 96000.0})
  {
    std::vector<double> outputs[2];
    for (int run = 0; run < 2; ++run)
    {
      std::vector<std::shared_ptr<nam::DSP>> bank;
      for (int i = 0; i < 19; ++i)
        bank.push_back(std::make_shared<SlotModel>(0.0));
      BoostModelEngine engine;
      engine.setModels(bank, 50.0f);
      engine.prepare(rate, 8192, block);
      for (int b = 0; b < 120; ++b)
      {
        for (const auto& e : switches)
          if (run == 1 && e.block == b)
            engine.targetModelIndex.store(engine.slotForBoost(e.boost));
        std::vector<double> in(block, b < 50 ? 0.5 : -0.25), out(block);
        engine.process(in.data(), out.data(), block);
        outputs[run].insert(outputs[run].end(), out.begin(), out.end());
      }
    }
    // Resampled, a held level keeps a ripple of a few 1e-5 that the fade's low-pass reshapes; a
    // dip or a splice of stale audio is thousands of times larger.
    const double tolerance = rate == 48000.0 ? 1e-6 : 1e-4;
    for (size_t i = 0; i < outputs[0].size(); ++i)
      ASSERT_NEAR(outputs[1][i], outputs[0][i], tolerance) << rate << " Hz, sample " << i;
  }
}
