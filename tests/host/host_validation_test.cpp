#include <gtest/gtest.h>

#include "checked_render.h"
#include "processor/PluginProcessor.h"

using hosting::Format;

// What the strictest plug-in validators ask of a plug-in, through the built bundles: repeated
// opening, every common rate with block sizes from 1 to 8192, blocks that vary within one run.
namespace
{
constexpr int referenceBlock = 512;

std::unique_ptr<juce::AudioPluginInstance> load(Format format, double rate, int blockSize)
{
  juce::String error;
  auto instance = hosting::loadPlugin(format, testhost::bundleFor(format), rate, blockSize, error);
  EXPECT_NE(instance, nullptr) << error;
  return instance;
}

struct RateCase
{
  Format format;
  double rate;
  std::vector<int> blockSizes; // each after a fresh prepare
};

std::string caseName(const testing::TestParamInfo<RateCase>& info)
{
  return std::string(testhost::nameOf(info.param.format)) + "_" + std::to_string(static_cast<int>(info.param.rate));
}

// Sizes a host picks from one block to the next, up to the prepared size: 0, 1 and the maximum
// among them.
std::vector<int> varyingSizes(int maximum)
{
  std::vector<int> sizes = {1, 0, maximum, 3, 1};
  unsigned state = 12345u;
  for (int i = 0; i < 40; ++i)
  {
    state = state * 1664525u + 1013904223u;
    sizes.push_back(static_cast<int>((state >> 8) % static_cast<unsigned>(maximum + 1)));
  }
  return sizes;
}

class HostValidation : public testing::TestWithParam<RateCase>
{
};
} // namespace

// A re-prepared instance plays every block size, and sizes that vary within one run, as the
// processor does in process with the same blocks after the same prepares. JUCE's LV2 host makes a
// new plug-in instance at every prepare; through VST3 the instance stays, and its resamplers keep
// their phases across a prepare at the same rate. Without resampling the way a host cuts the
// stream into blocks does not change the sound at all.
TEST_P(HostValidation, EveryBlockSizePlaysAsInProcess)
{
  const auto& param = GetParam();
  const bool newInstanceAtEveryPrepare = param.format == Format::lv2;
  auto hosted = load(param.format, param.rate, referenceBlock);
  ASSERT_NE(hosted, nullptr);
  auto local = std::make_unique<EqAudioProcessor>();
  testhost::reprepare(*local, param.rate, referenceBlock);
  // Three of the largest blocks; a decaying chord, so the tails run into near silence.
  const auto input = testhost::testSignal(param.rate, 3 * 8192);
  const auto reference = testhost::renderChecked(*hosted, input, {referenceBlock});
  testhost::expectValidatorClean(reference, "blocks of 512");
  EXPECT_LE(testhost::maxDifference(reference.output, testhost::renderChecked(*local, input, {referenceBlock}).output),
            1e-6f);
  const float peak = reference.output.getMagnitude(0, input.getNumSamples());
  ASSERT_GT(peak, 0.01f) << "the comparisons need a signal";

  const auto check = [&](const std::vector<int>& sizes, int prepared, const std::string& context) {
    testhost::reprepare(*hosted, param.rate, prepared);
    if (newInstanceAtEveryPrepare)
      local = std::make_unique<EqAudioProcessor>();
    testhost::reprepare(*local, param.rate, prepared);
    const auto render = testhost::renderChecked(*hosted, input, sizes);
    testhost::expectValidatorClean(render, context);
    const auto inProcess = testhost::renderChecked(*local, input, sizes);
    EXPECT_LE(testhost::maxDifference(render.output, inProcess.output), 1e-6f) << context;
    // Models run their matrix products over as many frames as a block holds; sums in another
    // order differ in the last bits.
    if (param.rate == 48000.0)
    {
      EXPECT_LE(testhost::maxDifference(render.output, reference.output), 1e-4f * peak) << context;
    }
  };
  for (int size : param.blockSizes)
    check({size}, size, "blocks of " + std::to_string(size));
  constexpr int largest = 4096;
  check(varyingSizes(largest), largest, "varying blocks");
}

const std::vector<int> everySize = {1, 2, 3, 16, 31, 64, 100, 128, 256, 441, 512, 1000, 1024, 2048, 4096, 8192};
const std::vector<int> someSizes = {1, 64, 8192};

INSTANTIATE_TEST_SUITE_P(Bundles, HostValidation,
                         testing::Values(RateCase{Format::vst3, 48000.0, everySize},
                                         RateCase{Format::vst3, 44100.0, someSizes},
                                         RateCase{Format::vst3, 88200.0, someSizes},
                                         RateCase{Format::vst3, 96000.0, someSizes},
                                         RateCase{Format::vst3, 192000.0, someSizes},
                                         RateCase{Format::lv2, 48000.0, someSizes},
                                         RateCase{Format::lv2, 44100.0, everySize},
                                         RateCase{Format::lv2, 96000.0, someSizes},
                                         RateCase{Format::lv2, 192000.0, someSizes}),
                         caseName);

class HostOpenClose : public testing::TestWithParam<Format>
{
};

TEST_P(HostOpenClose, OpensAndClosesFiftyTimes)
{
  for (int i = 0; i < 50; ++i)
  {
    juce::String error;
    auto instance = hosting::openPlugin(GetParam(), testhost::bundleFor(GetParam()), 48000.0, referenceBlock, error);
    ASSERT_NE(instance, nullptr) << "opening " << i << ": " << error;
    ASSERT_NE(testhost::findParameter(*instance, "Boost"), nullptr) << "opening " << i;
  }
  // And one that plays after all that.
  auto last = load(GetParam(), 48000.0, referenceBlock);
  ASSERT_NE(last, nullptr);
  testhost::expectValidatorClean(testhost::renderChecked(*last, testhost::testSignal(48000.0, 4096), {referenceBlock}),
                                 "after fifty openings");
}

INSTANTIATE_TEST_SUITE_P(Bundles, HostOpenClose, testing::Values(Format::vst3, Format::lv2),
                         [](const auto& info) { return std::string(testhost::nameOf(info.param)); });

namespace
{
// Allocates on every block, as a processor must not.
class AllocatingModel : public nam::DSP
{
public:
  AllocatingModel() : nam::DSP(1, 1, 48000.0) {}
  void process(double** input, double** output, int num_frames) override
  {
    const std::vector<double> scratch(input[0], input[0] + num_frames);
    std::copy(scratch.begin(), scratch.end(), output[0]);
  }
};
} // namespace

// The count through the host is worth its zeros only if the stack walk finds the processor's
// processBlock above an allocation made deep inside it, and nothing else.
TEST(HostAllocationCount, SeesWhatTheProcessorAllocatesAndNothingElse)
{
  EqAudioProcessor local;
  local.engine.setModels({std::make_shared<AllocatingModel>()}, 0.0f);
  local.prepareToPlay(48000.0, referenceBlock);
  testhost::findProcessorCode();
  std::size_t insideProcessBlock = 0, outside = 0;
  juce::AudioBuffer<float> block(2, referenceBlock);
  block.clear();
  juce::MidiBuffer midi;
  {
    const AllocationCounter counter(testhost::madeByTheProcessor);
    local.processBlock(block, midi);
    insideProcessBlock = counter.count();
  }
  {
    const AllocationCounter counter(testhost::madeByTheProcessor);
    const std::vector<float> notTheProcessors(4096);
    outside = counter.count();
  }
  EXPECT_EQ(insideProcessBlock, 1u);
  EXPECT_EQ(outside, 0u);
}
