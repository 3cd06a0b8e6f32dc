#include <gtest/gtest.h>

#include "checked_render.h"
#include "processor/PluginProcessor.h"

using hosting::Format;

// Sample-accurate automation as hosts deliver it: a block split where a change falls, the change
// applied between the parts. Through the bundle the plug-in must play as the processor does when
// given the same split blocks and changes directly.
namespace
{
struct AutomationCase
{
  Format format;
  double rate;
};

class HostAutomation : public testing::TestWithParam<AutomationCase>
{
};

// Every parameter, moved inside blocks: changes one sample into a block, two at the same sample,
// one on a block boundary, boost steps across model slots (crossfades, one restarted), engage off
// and on within a fade.
const std::vector<testhost::Change> changes = {
  {1, "Input Level", 0.8f},   {700, "Boost", 0.72f},        {700, "Output Level", 0.3f}, {1024, "Engage", 0.0f},
  {1300, "Engage", 1.0f},     {2049, "Boost", 0.95f},       {2100, "Boost", 0.3f},       {5000, "Input Level", 0.1f},
  {6143, "Output Level", 0.9f}, {7000, "Boost", 0.0f},      {8000, "Boost", 0.55f},      {9001, "Engage", 0.0f},
  {10000, "Engage", 1.0f},    {12000, "Boost", 1.0f},       {14000, "Input Level", 1.0f}};
const std::vector<int> hostBlocks = {512, 300, 1024, 77, 512};
} // namespace

TEST_P(HostAutomation, ChangesInsideBlocksPlayAsTheProcessorDoes)
{
  const double rate = GetParam().rate;
  constexpr int prepared = 1024;
  juce::String error;
  auto hosted = hosting::loadPlugin(GetParam().format, testhost::bundleFor(GetParam().format), rate, prepared, error);
  ASSERT_NE(hosted, nullptr) << error;
  EqAudioProcessor local;
  local.setRateAndBufferSizeDetails(rate, prepared);
  local.prepareToPlay(rate, prepared);

  const auto input = testhost::testSignal(rate, 16384);
  const auto fromHost = testhost::renderChecked(*hosted, input, hostBlocks, changes);
  const auto fromLocal = testhost::renderChecked(local, input, hostBlocks, changes);
  testhost::expectValidatorClean(fromHost, "through the host");
  testhost::expectValidatorClean(fromLocal, "in process");
  EXPECT_GT(fromHost.calls, static_cast<int>(changes.size())) << "the changes must split blocks";
  EXPECT_LE(testhost::maxDifference(fromHost.output, fromLocal.output), 1e-6f);

  // The same run without the changes sounds different, or the comparison above proves nothing.
  EqAudioProcessor still;
  still.setRateAndBufferSizeDetails(rate, prepared);
  still.prepareToPlay(rate, prepared);
  const auto unchanged = testhost::renderChecked(still, input, hostBlocks);
  EXPECT_GT(testhost::maxDifference(unchanged.output, fromLocal.output), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Bundles, HostAutomation,
                         testing::Values(AutomationCase{Format::vst3, 48000.0}, AutomationCase{Format::vst3, 44100.0},
                                         AutomationCase{Format::lv2, 48000.0}, AutomationCase{Format::lv2, 96000.0}),
                         [](const auto& info) {
                           return std::string(testhost::nameOf(info.param.format)) + "_"
                                  + std::to_string(static_cast<int>(info.param.rate));
                         });
