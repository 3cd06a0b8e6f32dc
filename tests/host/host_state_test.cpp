#include <gtest/gtest.h>

#include <vector>

#include "checked_render.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Setting
{
  const char* name;
  float normalised;
  const char* shown; // the value in the parameter's own range, as the host displays it
};

std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
  juce::String error;
  auto instance =
    hosting::loadPlugin(hosting::Format::vst3, testhost::bundleFor(hosting::Format::vst3), rate, blockSize, error);
  EXPECT_NE(instance, nullptr) << error;
  return instance;
}

void setThroughTheHost(juce::AudioProcessor& processor, const std::vector<Setting>& settings)
{
  for (const auto& s : settings)
    EXPECT_TRUE(testhost::setByName(processor, s.name, s.normalised)) << s.name;
}
} // namespace

// A plug-in that ignores restored state passes a validator; here the restored instance must show
// the saved values through the host and play as the saved one does. The save follows the changes
// at once, with no message loop or audio block in between.
TEST(HostState, Vst3RoundTripRestoresEveryParameter)
{
  const std::vector<Setting> saved = {
    {"Boost", 0.723f, "72.3"}, {"Input Level", 0.375f, "-3.0"}, {"Output Level", 0.65f, "6.0"}, {"Engage", 0.0f, ""}};
  auto first = loadVst3();
  ASSERT_NE(first, nullptr);
  setThroughTheHost(*first, saved);
  juce::MemoryBlock state;
  first->getStateInformation(state);
  ASSERT_GT(state.getSize(), 9u);

  auto second = loadVst3();
  ASSERT_NE(second, nullptr);
  // Away from both the defaults and the saved values, so that only the restore can bring them.
  setThroughTheHost(*second,
                    {{"Boost", 0.1f, ""}, {"Input Level", 0.9f, ""}, {"Output Level", 0.2f, ""}, {"Engage", 1.0f, ""}});
  second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

  for (const auto& s : saved)
  {
    auto* p = testhost::findParameter(*second, s.name);
    ASSERT_NE(p, nullptr) << s.name;
    EXPECT_NEAR(p->getValue(), s.normalised, 1e-6f) << s.name;
    if (*s.shown != '\0')
    {
      EXPECT_EQ(p->getText(p->getValue(), 20).toStdString(), s.shown) << s.name;
    }
  }

  const auto input = testhost::testSignal(rate, 32 * blockSize);
  const auto fromFirst = hosting::render(*first, input, blockSize);
  const auto fromSecond = hosting::render(*second, input, blockSize);
  float maxDiff = 0.0f, diffFromInput = 0.0f;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
      maxDiff = std::max(maxDiff, std::abs(fromFirst.getSample(c, i) - fromSecond.getSample(c, i)));
      diffFromInput = std::max(diffFromInput, std::abs(fromFirst.getSample(c, i) - input.getSample(c, i)));
    }
  EXPECT_LE(maxDiff, 1e-6f) << "the restored instance plays as the saved one";
  EXPECT_GT(diffFromInput, 0.01f) << "the comparison needs the restored settings to shape the sound";
}

namespace
{
struct FreshCase
{
  hosting::Format format;
  double rate;
};

class HostFreshState : public testing::TestWithParam<FreshCase>
{
};
} // namespace

// A host copying an instance or reopening a project: a fresh instance given the saved state plays
// exactly as the one that saved it, from the same point on, through either format and through the
// resampled path.
TEST_P(HostFreshState, RestoredInstancePlaysAsTheSavedOne)
{
  const auto [format, sampleRate] = GetParam();
  juce::String error;
  auto first = hosting::loadPlugin(format, testhost::bundleFor(format), sampleRate, blockSize, error);
  ASSERT_NE(first, nullptr) << error;
  setThroughTheHost(*first, {{"Boost", 0.883f, ""}, {"Input Level", 0.6f, ""}, {"Output Level", 0.35f, ""}});
  // An LV2 host hands parameter changes to the plug-in with its next run: an empty one delivers
  // them before the save, as a playing host's next block would.
  juce::AudioBuffer<float> empty(2, 0);
  juce::MidiBuffer midi;
  first->processBlock(empty, midi);
  juce::MemoryBlock state;
  first->getStateInformation(state);

  auto second = hosting::loadPlugin(format, testhost::bundleFor(format), sampleRate, blockSize, error);
  ASSERT_NE(second, nullptr) << error;
  second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

  const auto input = testhost::testSignal(sampleRate, 24 * blockSize);
  const auto fromFirst = testhost::renderChecked(*first, input, {blockSize});
  const auto fromSecond = testhost::renderChecked(*second, input, {blockSize});
  testhost::expectValidatorClean(fromSecond, "restored instance");
  EXPECT_LE(testhost::maxDifference(fromFirst.output, fromSecond.output), 1e-6f);
  EXPECT_GT(testhost::maxDifference(fromFirst.output, input), 0.01f) << "the saved settings must shape the sound";
}

INSTANTIATE_TEST_SUITE_P(Bundles, HostFreshState,
                         testing::Values(FreshCase{hosting::Format::vst3, 48000.0},
                                         FreshCase{hosting::Format::vst3, 44100.0},
                                         FreshCase{hosting::Format::lv2, 48000.0},
                                         FreshCase{hosting::Format::lv2, 44100.0}),
                         [](const auto& info) {
                           return std::string(testhost::nameOf(info.param.format)) + "_"
                                  + std::to_string(static_cast<int>(info.param.rate));
                         });
