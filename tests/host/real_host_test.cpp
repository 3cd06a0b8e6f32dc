/*
 * Loads the built plugin bundle through a real plugin host, in VST3 and LV2 form at 44.1 and 48
 * kHz, and checks it against an EqAudioProcessor run in this process. The checks cover the audio
 * output, the parameter list with its ranges and defaults, and saving then restoring state. The
 * RealHost fixture loads a fresh instance per test and sets parameters by name as normalised
 * values, the same way on the hosted and local processor. A separate test reads the LV2 bundle's
 * metadata file as text.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/plugin_host.h"

using hosting::Format;

namespace
{
struct HostCase
{
  Format format;
  double rate;
};

// Builds the gtest case name from the format name and the rate truncated to an integer, so a
// 48000.0 case ends in "_48000".
std::string caseName(const testing::TestParamInfo<HostCase>& info)
{
  return std::string(testhost::nameOf(info.param.format)) + "_" + std::to_string(static_cast<int>(info.param.rate));
}

class RealHost : public testing::TestWithParam<HostCase>
{
protected:
  // Used both as the maximum block size given to the host and as the chunk length every render
  // call uses.
  static constexpr int blockSize = 512;

  // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
  // void; each caller must ASSERT on the returned pointer itself.
  std::unique_ptr<juce::AudioPluginInstance> load()
  {
    juce::String error;
    auto instance = hosting::loadPlugin(GetParam().format, testhost::bundleFor(GetParam().format), GetParam().rate,
                                        blockSize, error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
  }

  // The same settings through the host's parameter interface and directly on an in-process copy.
  struct Setting
  {
    const char* name;
    float normalised;
  };

  // A failed ASSERT here only leaves this helper, skipping the remaining settings; the calling
  // test keeps running.
  static void apply(juce::AudioProcessor& processor, std::initializer_list<Setting> settings)
  {
    for (const auto& s : settings)
    {
      auto* p = testhost::findParameter(processor, s.name);
      ASSERT_NE(p, nullptr) << s.name;
      hosting::setNormalised(*p, s.normalised);
    }
  }
};
} // namespace

TEST_P(RealHost, OutputMatchesTheProcessorRunInProcess)
{
  auto hosted = load();
  ASSERT_NE(hosted, nullptr);
  EqAudioProcessor local;
  local.setRateAndBufferSizeDetails(GetParam().rate, blockSize);
  local.prepareToPlay(GetParam().rate, blockSize);

  // 48 blocks of 512, so 24576 samples per channel.
  const auto input = testhost::testSignal(GetParam().rate, 48 * blockSize);
  const std::initializer_list<Setting> settings = {{"Boost", 0.3f}, {"Input Level", 0.75f}, {"Output Level", 0.4f}};
  apply(*hosted, settings);
  apply(local, settings);
  // An LV2 host delivers parameter changes with the next audio block: prime both the same way.
  const juce::AudioBuffer<float> silence(2, blockSize);
  // One block of zeros through each processor applies the pending changes and gives both the same
  // history before the compared run.
  juce::AudioBuffer<float> primer(2, blockSize);
  primer.clear();
  hosting::render(*hosted, primer, blockSize);
  hosting::render(local, primer, blockSize);

  const auto fromHost = hosting::render(*hosted, input, blockSize);
  const auto fromLocal = hosting::render(local, input, blockSize);
  // Both channels are compared sample by sample; the peak of the local output guards against a
  // pass where both sides are silent.
  float maxDiff = 0.0f, peak = 0.0f;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
      maxDiff = std::max(maxDiff, std::abs(fromHost.getSample(c, i) - fromLocal.getSample(c, i)));
      peak = std::max(peak, std::abs(fromLocal.getSample(c, i)));
    }
  EXPECT_GT(peak, 0.01f) << "the comparison needs a signal";
  EXPECT_LE(maxDiff, 1e-6f);
  // Equal output alone would miss a hosted copy that reports a different delay.
  EXPECT_EQ(hosted->getLatencySamples(), local.getLatencySamples());
}

TEST_P(RealHost, ListsTheFourParametersWithNamesAndRanges)
{
  auto hosted = load();
  ASSERT_NE(hosted, nullptr);
  struct Expected
  {
    const char* name;
    float low, high, defaultNormalised;
  };
  // Hosts format values differently ("0.0" through VST3, "0" through LV2): compare the numbers.
  const Expected expected[] = {
    {"Boost", 0.0f, 100.0f, 0.5f},
    {"Input Level", -12.0f, 12.0f, 0.5f},
    {"Output Level", -20.0f, 20.0f, 0.5f},
  };
  // GE rather than EQ, so extra parameters added on the host side do not fail the test.
  ASSERT_GE(hosted->getParameters().size(), 4);
  for (const auto& e : expected)
  {
    auto* p = testhost::findParameter(*hosted, e.name);
    ASSERT_NE(p, nullptr) << e.name;
    EXPECT_EQ(p->getText(0.0f, 20).getFloatValue(), e.low) << e.name;
    EXPECT_EQ(p->getText(1.0f, 20).getFloatValue(), e.high) << e.name;
    // Within half a 0.1 step: VST3 shows the snapped value, LV2 the raw one.
    EXPECT_NEAR(p->getText(0.7235f, 20).getFloatValue(), e.low + 0.7235f * (e.high - e.low), 0.051f) << e.name;
    EXPECT_NEAR(p->getDefaultValue(), e.defaultNormalised, 1e-6f) << e.name;
    EXPECT_NEAR(p->getValue(), e.defaultNormalised, 1e-6f) << e.name;
  }
  // Engage is a switch: two steps, on by default.
  auto* engage = testhost::findParameter(*hosted, "Engage");
  ASSERT_NE(engage, nullptr);
  EXPECT_NEAR(engage->getValue(), 1.0f, 1e-6f);
  EXPECT_NEAR(engage->getDefaultValue(), 1.0f, 1e-6f);
  EXPECT_EQ(engage->getNumSteps(), 2);
}

TEST_P(RealHost, StateRoundTripsThroughTheHost)
{
  auto first = load();
  ASSERT_NE(first, nullptr);
  // Every setting differs from the defaults checked above, Engage included, so a restore that
  // falls back to defaults is caught.
  apply(*first, {{"Boost", 0.723f}, {"Input Level", 0.375f}, {"Output Level", 0.65f}, {"Engage", 0.0f}});
  juce::AudioBuffer<float> block(2, blockSize);
  block.clear();
  // Rendering one block lets an LV2 instance take in the changes before its state is read.
  hosting::render(*first, block, blockSize);

  juce::MemoryBlock state;
  first->getStateInformation(state);
  ASSERT_GT(state.getSize(), 0u);

  auto second = load();
  ASSERT_NE(second, nullptr);
  second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
  // The second instance also renders a block before its values are read back, for the same reason.
  hosting::render(*second, block, blockSize);
  for (auto [name, value] : {std::pair{"Boost", 0.723f}, {"Input Level", 0.375f}, {"Output Level", 0.65f},
                             {"Engage", 0.0f}})
  {
    auto* p = testhost::findParameter(*second, name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_NEAR(p->getValue(), value, 1e-3f) << name;
  }
}

// Four cases: each format at each of the two rates.
INSTANTIATE_TEST_SUITE_P(Bundles, RealHost,
                         testing::Values(HostCase{Format::vst3, 44100.0}, HostCase{Format::vst3, 48000.0},
                                         HostCase{Format::lv2, 44100.0}, HostCase{Format::lv2, 48000.0}),
                         caseName);

// Checks the LV2 metadata as text: the plugin's URI and homepage must appear, and an empty
// homepage must not.
TEST(Lv2Bundle, MetadataNamesTheMakersWebsite)
{
  const auto dsp = testhost::bundleFor(Format::lv2).getChildFile("dsp.ttl").loadFileAsString();
  ASSERT_TRUE(dsp.isNotEmpty());
  EXPECT_TRUE(dsp.contains("<https://halvorndsp.com/plugins/tessivane>"));
  EXPECT_TRUE(dsp.contains("foaf:homepage <https://halvorndsp.com> ;"));
  EXPECT_FALSE(dsp.contains("foaf:homepage <>"));
}
