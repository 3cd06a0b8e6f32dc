#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <juce_events/juce_events.h>

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "support/constant_model.h"

// Arbitrary bytes handed to setStateInformation, as a host restoring a damaged project would. A
// bad block must be refused quietly; afterwards the processor still saves a valid block and plays.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 32;

struct Fixture
{
  // Never destroyed: JUCE's initialiser crashes in its destructor at exit.
  juce::ScopedJuceInitialiser_GUI* juceInitialiser = new juce::ScopedJuceInitialiser_GUI;
  EqAudioProcessor processor;
  juce::MemoryBlock initialState;
  juce::AudioBuffer<float> block{2, blockSize};
  juce::MidiBuffer midi;

  Fixture()
  {
    // Models that cost nothing to run, so the fuzzer spends its time on the state; slot changes and
    // crossfades still happen.
    processor.engine.setModels(constantModelBank(), processor.boostParam->load());
    processor.prepareToPlay(rate, blockSize);
    processor.getStateInformation(initialState);
  }
};

Fixture* fixture = nullptr;

[[noreturn]] void fail(const char* what)
{
  std::fprintf(stderr, "state fuzz: %s\n", what);
  std::abort();
}

void checkSavedBlock(EqAudioProcessor& processor)
{
  juce::MemoryBlock saved;
  processor.getStateInformation(saved);
  const auto* bytes = static_cast<const char*>(saved.getData());
  if (saved.getSize() <= 9 || juce::ByteOrder::littleEndianInt(bytes) != 0x21324356)
    fail("the saved block has no wrapper");
  if (juce::ByteOrder::littleEndianInt(bytes + 4) != saved.getSize() - 9 || bytes[saved.getSize() - 1] != '\0')
    fail("the saved block's length field is wrong");
  const auto xml = juce::parseXML(juce::String::fromUTF8(bytes + 8));
  if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(StateProperties::treeType))
    fail("the saved block does not parse back");
}

void checkParameters(EqAudioProcessor& processor)
{
  struct Range
  {
    const char* id;
    float low, high;
  };
  for (const auto& r : {Range{ParameterIds::boost, 0.0f, 100.0f}, Range{ParameterIds::inputGain, -12.0f, 12.0f},
                        Range{ParameterIds::outputGain, -20.0f, 20.0f}, Range{ParameterIds::engaged, 0.0f, 1.0f}})
  {
    const float v = processor.apvts.getRawParameterValue(r.id)->load();
    if (!(v >= r.low && v <= r.high))
      fail("a parameter left its range");
  }
  const double scale = processor.editorScale;
  if (scale != 0.5 && scale != 0.75 && scale != 1.0)
    fail("the editor scale is not one of the three sizes");
  const int slot = processor.engine.targetModelIndex.load();
  if (slot < 0 || slot >= static_cast<int>(processor.models.size()))
    fail("the target slot is outside the bank");
}

void checkPlays(Fixture& f)
{
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < blockSize; ++i)
      f.block.setSample(c, i, 0.25f * std::sin(0.05f * static_cast<float>(i + 7 * c)));
  f.processor.processBlock(f.block, f.midi);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < blockSize; ++i)
      if (!std::isfinite(f.block.getSample(c, i)))
        fail("the processor's output is not finite");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  fixture = new Fixture;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  auto& f = *fixture;
  // libFuzzer hands over an exact-size copy, so a read past the block's end shows.
  f.processor.setStateInformation(data, static_cast<int>(size));

  checkParameters(f.processor);
  checkSavedBlock(f.processor);
  checkPlays(f);

  // Each input starts from the same state.
  f.processor.setStateInformation(f.initialState.getData(), static_cast<int>(f.initialState.getSize()));
  return 0;
}
