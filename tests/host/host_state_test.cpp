#include <gtest/gtest.h>

#include <vector>

#include "support/plugin_host.h"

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
