#include <gtest/gtest.h>

#include <algorithm>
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

float stepAt(const juce::AudioBuffer<float>& b, int i)
{
  return std::abs(b.getSample(0, i) - b.getSample(0, i - 1));
}

struct WorstStep
{
  float ratio = 0.0f;
  int at = 0;
};

// The switched render's step at each sample against the largest step either steady render takes
// within `radius` samples of it: a click is judged against the music around it, not against the
// loudest attack somewhere else in the fade.
WorstStep worstLocalStep(const juce::AudioBuffer<float>& switched, const juce::AudioBuffer<float>& steadyA,
                         const juce::AudioBuffer<float>& steadyB, int from, int to, int radius)
{
  WorstStep worst;
  for (int i = std::max(from, 1); i < to; ++i)
  {
    float nearby = 1e-4f;
    for (int j = std::max(i - radius, 1); j <= std::min(i + radius, switched.getNumSamples() - 1); ++j)
      nearby = std::max({nearby, stepAt(steadyA, j), stepAt(steadyB, j)});
    const float ratio = stepAt(switched, i) / nearby;
    if (ratio > worst.ratio)
      worst = {ratio, i};
  }
  return worst;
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

// A guitar phrase switched late in its first note, with the next pluck's attack inside the fade:
// every sample of the fade steps no further than the two models do within a few samples on their
// own. The switch lands where the old model's output stands farthest from zero, where a fade that
// restarts from silence (or from a stale resampler) would step the most.
TEST(EndToEnd, CrossfadeBetweenModelsDoesNotClick)
{
  constexpr int radius = 4;
  for (double rate : {48000.0, 44100.0})
  {
    const auto input = pluckedPhrase(rate, 0.5);
    const int firstOnset = static_cast<int>(0.5 * rate);
    const int fadeLength = static_cast<int>(0.2 * rate);
    for (auto [from, to] : {std::pair{50.0f, 100.0f}, {100.0f, 5.0f}, {20.0f, 60.0f}})
    {
      const auto steadyFrom = render(rate, from, input);
      const auto steadyTo = render(rate, to, input);
      // Of the blocks whose fade reaches the next pluck, the one where the old model's last sample
      // stands farthest from zero against the steps around it.
      int switchBlock = 0;
      float loudest = 0.0f;
      for (int block = (firstOnset - fadeLength) / blockSize + 1; block * blockSize < firstOnset; ++block)
      {
        const int at = block * blockSize;
        const float nearby = std::max(largestStep(steadyFrom, at - radius, at + radius),
                                      largestStep(steadyTo, at - radius, at + radius));
        const float standing = std::abs(steadyFrom.getSample(0, at - 1)) / std::max(nearby, 1e-4f);
        if (standing > loudest)
        {
          loudest = standing;
          switchBlock = block;
        }
      }
      const auto switched = render(rate, from, input, [to = to, switchBlock](EqAudioProcessor& p, int block) {
        if (block == switchBlock)
          setParameter(p, ParameterIds::boost, to);
      });
      const int fadeStart = switchBlock * blockSize;
      const int fadeEnd = fadeStart + fadeLength + 64;
      const float limit =
        std::max(largestStep(steadyFrom, fadeStart, fadeEnd), largestStep(steadyTo, fadeStart, fadeEnd));
      EXPECT_LE(largestStep(switched, fadeStart, fadeEnd), limit) << rate << " Hz, boost " << from << " -> " << to;
      const auto worst = worstLocalStep(switched, steadyFrom, steadyTo, fadeStart, fadeEnd, radius);
      std::printf("  %6.0f Hz, boost %5.1f -> %5.1f at block %d: largest step %.2f x the models' nearby, %d samples "
                  "into the fade\n",
                  rate, from, to, switchBlock, worst.ratio, worst.at - fadeStart);
      EXPECT_LE(worst.ratio, 1.5f) << rate << " Hz, boost " << from << " -> " << to << ": step at sample "
                                   << worst.at << " (" << worst.at - fadeStart << " into the fade)";
    }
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
