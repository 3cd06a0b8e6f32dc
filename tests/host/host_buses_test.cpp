#include <gtest/gtest.h>

#include "checked_render.h"
#include "processor/PluginProcessor.h"

using hosting::Format;
using Set = juce::AudioChannelSet;

// Every main-bus layout a host may ask for: the ones the plug-in takes play as the processor does
// in that layout, the others are refused and leave the stereo layout playing. A VST3 host may also
// switch a bus off: the wrapper then keeps the processor in stereo, feeding it silence for an input
// that is off and dropping an output that is off. An LV2 bundle's ports are fixed when it is
// built, so through LV2 only the default stereo layout exists.
namespace
{
enum class Outcome
{
  taken,
  refused,
  busOff
};

struct LayoutCase
{
  const char* name;
  Set input, output;
  Outcome vst3, lv2;
};

const LayoutCase layouts[] = {
  {"stereo in, stereo out", Set::stereo(), Set::stereo(), Outcome::taken, Outcome::taken},
  {"mono in, mono out", Set::mono(), Set::mono(), Outcome::taken, Outcome::refused},
  {"mono in, stereo out", Set::mono(), Set::stereo(), Outcome::taken, Outcome::refused},
  {"stereo in, mono out", Set::stereo(), Set::mono(), Outcome::refused, Outcome::refused},
  {"no input, stereo out", Set::disabled(), Set::stereo(), Outcome::busOff, Outcome::refused},
  {"stereo in, no output", Set::stereo(), Set::disabled(), Outcome::busOff, Outcome::refused},
  {"LCR in, stereo out", Set::createLCR(), Set::stereo(), Outcome::refused, Outcome::refused},
  {"stereo in, 5.1 out", Set::stereo(), Set::create5point1(), Outcome::refused, Outcome::refused},
  {"quadraphonic in and out", Set::quadraphonic(), Set::quadraphonic(), Outcome::refused, Outcome::refused},
};

juce::AudioProcessor::BusesLayout layoutOf(const Set& input, const Set& output)
{
  juce::AudioProcessor::BusesLayout layout;
  layout.inputBuses.add(input);
  layout.outputBuses.add(output);
  return layout;
}

class HostBuses : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P(HostBuses, TakesTheLayoutsItSupportsAndRefusesTheRest)
{
  constexpr double rate = 44100.0;
  constexpr int blockSize = 256;
  const auto input = testhost::testSignal(rate, 8192);
  juce::AudioBuffer<float> silence(2, input.getNumSamples());
  silence.clear();
  for (const auto& l : layouts)
  {
    const auto outcome = GetParam() == Format::vst3 ? l.vst3 : l.lv2;
    juce::String error;
    auto hosted = hosting::loadPlugin(GetParam(), testhost::bundleFor(GetParam()), rate, blockSize, error);
    ASSERT_NE(hosted, nullptr) << error;
    hosted->releaseResources();
    const bool accepted = outcome != Outcome::refused;
    EXPECT_EQ(hosted->checkBusesLayoutSupported(layoutOf(l.input, l.output)), accepted) << l.name;
    EXPECT_EQ(hosted->setBusesLayout(layoutOf(l.input, l.output)), accepted) << l.name;

    // What the host sees, and what the processor inside runs with.
    const auto in = accepted ? l.input : Set::stereo();
    const auto out = accepted ? l.output : Set::stereo();
    EXPECT_EQ(hosted->getTotalNumInputChannels(), in.size()) << l.name;
    EXPECT_EQ(hosted->getTotalNumOutputChannels(), out.size()) << l.name;
    hosted->setRateAndBufferSizeDetails(rate, blockSize);
    hosted->prepareToPlay(rate, blockSize);
    const bool busOff = outcome == Outcome::busOff;
    EqAudioProcessor local;
    ASSERT_TRUE(local.setBusesLayout(busOff ? layoutOf(Set::stereo(), Set::stereo()) : layoutOf(in, out))) << l.name;
    local.setRateAndBufferSizeDetails(rate, blockSize);
    local.prepareToPlay(rate, blockSize);

    const auto fromHost = testhost::renderChecked(*hosted, input, {blockSize});
    const auto fromLocal = testhost::renderChecked(local, busOff && in.size() == 0 ? silence : input, {blockSize});
    testhost::expectValidatorClean(fromHost, l.name);
    EXPECT_LE(testhost::maxDifference(fromHost.output, fromLocal.output), 1e-6f) << l.name;
    if (in.size() == 1 && out.size() == 2)
    {
      juce::AudioBuffer<float> left(1, input.getNumSamples()), right(1, input.getNumSamples());
      left.copyFrom(0, 0, fromHost.output, 0, 0, input.getNumSamples());
      right.copyFrom(0, 0, fromHost.output, 1, 0, input.getNumSamples());
      EXPECT_EQ(testhost::maxDifference(left, right), 0.0f) << l.name << ": a mono input plays on both sides";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bundles, HostBuses, testing::Values(Format::vst3, Format::lv2),
                         [](const auto& info) { return std::string(testhost::nameOf(info.param)); });
