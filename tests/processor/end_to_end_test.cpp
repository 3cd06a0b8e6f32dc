#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "render/PluckedString.h"

namespace
{
constexpr int blockSize = 512;

void setParameter(EqAudioProcessor& p, const char* id, float value)
{
  auto* param = p.apvts.getParameter(id);
  param->setValueNotifyingHost(param->convertTo0to1(value));
}

// Renders the input through a fresh instance; `atBlock` may change parameters before a block.
template <typename Automation>
juce::AudioBuffer<float> render(double rate, float boost, const juce::AudioBuffer<float>& input, Automation atBlock)
{
  EqAudioProcessor p;
  setParameter(p, ParameterIds::boost, boost);
  p.prepareToPlay(rate, blockSize);
  juce::AudioBuffer<float> out(input);
  juce::MidiBuffer midi;
  for (int start = 0, block = 0; start < out.getNumSamples(); start += blockSize, ++block)
  {
    atBlock(p, block);
    juce::AudioBuffer<float> piece(out.getArrayOfWritePointers(), 2, start,
                                   std::min(blockSize, out.getNumSamples() - start));
    p.processBlock(piece, midi);
  }
  return out;
}

juce::AudioBuffer<float> render(double rate, float boost, const juce::AudioBuffer<float>& input)
{
  return render(rate, boost, input, [](EqAudioProcessor&, int) {});
}

double rmsDb(const juce::AudioBuffer<float>& b)
{
  double sum = 0.0;
  for (int i = 0; i < b.getNumSamples(); ++i)
    sum += static_cast<double>(b.getSample(0, i)) * b.getSample(0, i);
  return 10.0 * std::log10(sum / b.getNumSamples());
}

float largestStep(const juce::AudioBuffer<float>& b, int from, int to)
{
  float step = 0.0f;
  for (int i = std::max(from, 1); i < to; ++i)
    step = std::max(step, std::abs(b.getSample(0, i) - b.getSample(0, i - 1)));
  return step;
}
} // namespace

TEST(EndToEnd, GuitarThroughTheModelsFollowsTheBoostKnob)
{
  for (double rate : {48000.0, 44100.0})
  {
    const auto input = pluckedPhrase(rate, 0.4);
    double previous = -200.0;
    for (float boost : {5.0f, 25.0f, 50.0f, 75.0f, 100.0f})
    {
      const auto out = render(rate, boost, input);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
          ASSERT_TRUE(std::isfinite(out.getSample(c, i))) << rate << " boost " << boost;
      const double level = rmsDb(out);
      EXPECT_GT(level, -40.0) << rate << " boost " << boost;
      EXPECT_GT(level, previous + 1.0) << rate << " boost " << boost << " should be louder than the setting below";
      previous = level;
    }
  }
}

TEST(EndToEnd, ModelsChangeTheSoundAndBothChannelsCarryIt)
{
  const auto input = pluckedPhrase(48000.0, 0.4);
  const auto wet = render(48000.0, 100.0f, input);
  double difference = 0.0;
  for (int i = 0; i < input.getNumSamples(); ++i)
  {
    ASSERT_EQ(wet.getSample(0, i), wet.getSample(1, i));
    difference += std::abs(wet.getSample(0, i) - input.getSample(0, i));
  }
  EXPECT_GT(difference / input.getNumSamples(), 1e-3);
}

TEST(EndToEnd, CrossfadeBetweenModelsDoesNotClick)
{
  const double rate = 48000.0;
  const auto input = pluckedPhrase(rate, 0.5);
  const int switchBlock = 40;
  const int fadeStart = switchBlock * blockSize;
  const int fadeEnd = fadeStart + static_cast<int>(0.2 * rate);
  for (auto [from, to] : {std::pair{50.0f, 100.0f}, {100.0f, 5.0f}, {20.0f, 60.0f}})
  {
    const auto steadyFrom = render(rate, from, input);
    const auto steadyTo = render(rate, to, input);
    const auto switched = render(rate, from, input, [to = to](EqAudioProcessor& p, int block) {
      if (block == switchBlock)
        setParameter(p, ParameterIds::boost, to);
    });
    const float limit = std::max(largestStep(steadyFrom, fadeStart, fadeEnd), largestStep(steadyTo, fadeStart, fadeEnd));
    EXPECT_LE(largestStep(switched, fadeStart, fadeEnd), limit) << from << " -> " << to;
  }
}

TEST(EndToEnd, BoostMovesOnASineStepNoFurtherThanEitherModel)
{
  // A 200 Hz sine at -12 dBFS: any step inside a transition beyond what either model takes on its
  // own is a click.
  const float amplitude = std::pow(10.0f, -12.0f / 20.0f);
  const int switchBlock = 20;
  struct Move
  {
    float from, to;
  };
  const Move moves[] = {{50.0f, 60.0f}, {60.0f, 50.0f}, {20.0f, 80.0f}, {100.0f, 5.0f}};
  for (double rate : {48000.0, 44100.0, 96000.0})
  {
    const int length = static_cast<int>(0.6 * rate);
    juce::AudioBuffer<float> input(2, length);
    for (int i = 0; i < length; ++i)
      for (int c = 0; c < 2; ++c)
        input.setSample(c, i, amplitude * static_cast<float>(std::sin(2.0 * M_PI * 200.0 * i / rate)));
    const int fadeStart = switchBlock * blockSize;
    const int fadeEnd = fadeStart + static_cast<int>(0.2 * rate) + 64;
    const int settled = fadeStart - static_cast<int>(0.1 * rate);
    for (const auto& move : moves)
    {
      const auto steadyFrom = render(rate, move.from, input);
      const auto steadyTo = render(rate, move.to, input);
      const auto switched = render(rate, move.from, input, [to = move.to](EqAudioProcessor& p, int block) {
        if (block == switchBlock)
          setParameter(p, ParameterIds::boost, to);
      });
      const float steady = std::max(largestStep(steadyFrom, settled, length), largestStep(steadyTo, settled, length));
      const float transition = largestStep(switched, fadeStart, fadeEnd);
      std::printf("  %6.0f Hz, boost %5.1f -> %5.1f: largest step %.4f, %.2f x the steadier model's\n", rate,
                  move.from, move.to, transition, transition / steady);
      EXPECT_LE(transition, 1.5f * steady) << rate << " Hz, boost " << move.from << " -> " << move.to;
    }
  }
}
