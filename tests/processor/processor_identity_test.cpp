/*
 * Checks what the processor reports about itself: name, programs, MIDI, editor and its single
 * stereo bus pair. It also checks which bus layouts it accepts, the four parameters with their
 * ranges and defaults, and the state tree right after construction. The last tests cover the rule
 * that maps a boost value to one of 19 model slots, and show that a boost change only sets the
 * engine's atomic target slot, leaving the current slot for the audio thread to change.
 */
#include <gtest/gtest.h>

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

namespace
{
using Set = juce::AudioChannelSet;

// Builds a layout with exactly one input bus and one output bus, the only shape these cases test.
juce::AudioProcessor::BusesLayout layout(const Set& in, const Set& out)
{
  juce::AudioProcessor::BusesLayout l;
  l.inputBuses.add(in);
  l.outputBuses.add(out);
  return l;
}
} // namespace

TEST(Processor, Identity)
{
  EqAudioProcessor p;
  EXPECT_EQ(p.getName(), "Tessivane");
  EXPECT_EQ(p.getNumPrograms(), 1);
  EXPECT_EQ(p.getCurrentProgram(), 0);
  EXPECT_TRUE(p.getProgramName(0).isEmpty());
  EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
  EXPECT_FALSE(p.acceptsMidi());
  EXPECT_FALSE(p.producesMidi());
  EXPECT_FALSE(p.isMidiEffect());
  EXPECT_TRUE(p.hasEditor());
  EXPECT_EQ(p.getTotalNumInputChannels(), 2);
  EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
  EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
  EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
}

TEST(Processor, BusLayouts)
{
  struct Case
  {
    Set in, out;
    bool accepted;
  };
  // Only mono to mono, mono to stereo and stereo to stereo are accepted; a stereo input folded to
  // mono, any surround set, or a disabled bus on either side is refused.
  const Case cases[] = {
    {Set::mono(), Set::mono(), true},
    {Set::mono(), Set::stereo(), true},
    {Set::stereo(), Set::stereo(), true},
    {Set::stereo(), Set::mono(), false},
    {Set::create5point1(), Set::stereo(), false},
    {Set::stereo(), Set::create5point1(), false},
    {Set::disabled(), Set::stereo(), false},
    {Set::stereo(), Set::disabled(), false},
  };
  EqAudioProcessor p;
  for (const auto& c : cases)
    EXPECT_EQ(p.isBusesLayoutSupported(layout(c.in, c.out)), c.accepted)
      << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST(Processor, ParametersAndDefaults)
{
  struct Case
  {
    const char* id;
    const char* name;
    float start, end, interval, defaultValue;
  };
  const Case cases[] = {
    {ParameterIds::boost, "Boost", 0.0f, 100.0f, 0.1f, 50.0f},
    {ParameterIds::inputGain, "Input Level", -12.0f, 12.0f, 0.1f, 0.0f},
    {ParameterIds::outputGain, "Output Level", -20.0f, 20.0f, 0.1f, 0.0f},
    {ParameterIds::engaged, "Engage", 0.0f, 1.0f, 1.0f, 1.0f},
  };
  EqAudioProcessor p;
  const auto& params = p.getParameters();
  ASSERT_EQ(params.size(), 4);
  // Parameters are compared by position, so the order in `cases` must match the order in which the
  // processor adds them; index 3 must also be a boolean parameter.
  for (int i = 0; i < 4; ++i)
  {
    const auto& c = cases[i];
    auto* param = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->getParameterID(), c.id);
    EXPECT_EQ(param->getName(100), c.name);
    EXPECT_TRUE(param->isAutomatable());
    EXPECT_EQ(param->getLabel(), "");
    const auto& range = param->getNormalisableRange();
    EXPECT_EQ(range.start, c.start);
    EXPECT_EQ(range.end, c.end);
    EXPECT_EQ(range.interval, c.interval);
    EXPECT_EQ(range.skew, 1.0f);
    // The default is checked twice: once as the parameter's own default, mapped back from the
    // normalised range, and once as the live value in the parameter state right after
    // construction.
    EXPECT_FLOAT_EQ(param->convertFrom0to1(param->getDefaultValue()), c.defaultValue) << c.id;
    EXPECT_FLOAT_EQ(p.apvts.getRawParameterValue(c.id)->load(), c.defaultValue) << c.id;
    EXPECT_EQ(param->getVersionHint(), 0);
  }
  EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(params[3]), nullptr);
}

TEST(Processor, StateTreeAtConstruction)
{
  EqAudioProcessor p;
  const auto& state = p.apvts.state;
  EXPECT_EQ(state.getType().toString(), "Marrowick");
  EXPECT_EQ(state.getProperty(StateProperties::presetName).toString(), "Default");
  EXPECT_EQ(state.getProperty(StateProperties::version).toString(), "1.0.0");
  // At construction the tree has no size property, while the editor scale already holds its 0.75
  // default.
  EXPECT_FALSE(state.hasProperty(StateProperties::size));
  EXPECT_EQ(p.editorScale, 0.75);
}

TEST(Processor, SlotRule)
{
  struct Case
  {
    float boost;
    int slot;
  };
  // Boundaries per slot: 5.6, 11.2, 16.7, ..., 94.5, 100; exact ones (50 x 0.18 = 9) go up.
  const Case cases[] = {{0.0f, 0},    {5.5f, 0},   {5.6f, 1},   {11.1f, 1},  {11.2f, 2},  {16.7f, 3},
                        {44.4f, 7},   {44.5f, 8},  {49.9f, 8},  {50.0f, 9},  {55.6f, 10}, {72.3f, 13},
                        {94.4f, 16},  {94.5f, 17}, {99.9f, 17}, {100.0f, 18}, {-5.0f, 0}, {150.0f, 18}};
  // The last two cases show clamping: boost below 0 maps to slot 0, and boost above 100 maps to
  // slot 18.
  for (const auto& c : cases)
    EXPECT_EQ(BoostModelEngine::slotForBoost(c.boost, 19), c.slot) << c.boost;
}

TEST(Processor, BoostChangeSetsTargetSlotOnly)
{
  EqAudioProcessor p;
  auto* boost = p.apvts.getParameter(ParameterIds::boost);
  // The engine is given 19 slots directly with no models loaded, and the expected slots below
  // assume that count.
  p.engine.numModels = 19;
  const int current = p.engine.currentModelIndex;
  for (auto [value, slot] : {std::pair{0.0f, 0}, {5.5f, 0}, {5.6f, 1}, {50.0f, 9}, {100.0f, 18}})
  {
    boost->setValueNotifyingHost(boost->convertTo0to1(value));
    EXPECT_EQ(p.engine.targetModelIndex.load(), slot) << value;
    EXPECT_EQ(p.engine.currentModelIndex, current) << "the audio thread takes the switch";
  }
  auto* input = p.apvts.getParameter(ParameterIds::inputGain);
  // Moving the input gain to its maximum leaves the target at 18, the slot set by the last boost
  // value of 100, so only boost changes drive the slot.
  input->setValueNotifyingHost(1.0f);
  EXPECT_EQ(p.engine.targetModelIndex.load(), 18);
}
