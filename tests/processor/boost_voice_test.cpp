/*
 * Measures the plug-in's whole output at 48 kHz across boost settings, using the model generator's
 * signal makers and measures. Each call to play builds a fresh processor, sets the boost, prepares
 * it, sends the same signal to both channels in 512-sample blocks and returns the left channel.
 * The tests check level against bypass at the lowest boost of every slot and at the top, DC and
 * sub-10 Hz content, how much more a 2 kHz tone distorts than a 200 Hz tone, and inharmonic energy
 * at high settings. report prints each figure and records it as a test property.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor_harness.h"
#include "tools/model_generator/signal_measures.h"
#include "tools/model_generator/test_signals.h"

// The pedal's sound as a player measures it: the plug-in's whole output at 48 kHz (compensation,
// the engaged model, the equaliser), on signals made here.
namespace
{
constexpr double kRate = 48000.0;
constexpr double kPhraseRmsDb = -18.0;

// The boost is set before prepareToPlay, so the processor is prepared with that setting already in
// place.
std::vector<double> play(float boost, const std::vector<double>& input)
{
  EqAudioProcessor p;
  setParameter(p, ParameterIds::boost, boost);
  p.prepareToPlay(kRate, 512);
  const Signal in(input.begin(), input.end());
  const Channels out = runBlocks(p, {in, in}, {512});
  return std::vector<double>(out[0].begin(), out[0].end());
}

// The lowest boost of every slot (the compensation rises within a slot), and the top.
std::vector<float> slotStarts()
{
  std::vector<float> boosts{0.05f};
  // ceil to one decimal puts each value on or just above the slot boundary s·100/18: s = 1 gives
  // ceil(55.56)/10 = 5.6, and s = 17 gives 94.5. With 0.05 first and 100 last, the list holds 19
  // boosts.
  for (int s = 1; s < 18; ++s)
    boosts.push_back(std::ceil(s * 1000.0f / 18.0f) / 10.0f);
  boosts.push_back(100.0f);
  return boosts;
}

void report(const std::string& what, double value)
{
  std::cout << "[ figure   ] " << what << ": " << value << "\n";
  ::testing::Test::RecordProperty(what, std::to_string(value));
}
} // namespace

TEST(BoostVoice, NoSettingIsQuieterThanBypassAndEverySlotIsLouder)
{
  const std::vector<double> phrase = modelgen::pluckedPhrase(kPhraseRmsDb);
  const double bypass = modelgen::rmsDb(play(0.0f, phrase));
  // Boost 0 must pass the phrase through at its own -18 dB RMS, and every later level is taken
  // relative to this bypass level.
  EXPECT_NEAR(bypass, kPhraseRmsDb, 0.01);
  // Starting far below any real level lets the first slot pass the rising check.
  double previous = -1e9;
  for (float boost : slotStarts())
  {
    SCOPED_TRACE(boost);
    const double level = modelgen::rmsDb(play(boost, phrase)) - bypass;
    report("phrase level vs bypass at boost " + std::to_string(boost), level);
    EXPECT_GE(level, -2.0);
    // Each slot start must be strictly louder than the one before, as well as no more than 2 dB
    // below bypass.
    EXPECT_GT(level, previous);
    previous = level;
  }
}

TEST(BoostVoice, NoDcAndNoSubsonicPulses)
{
  const std::vector<double> phrase = modelgen::pluckedPhrase(kPhraseRmsDb);
  const std::vector<double> sine = modelgen::sine(1000.0, -24.0, static_cast<int>(kRate));
  for (float boost : slotStarts())
  {
    SCOPED_TRACE(boost);
    const double subsonic = modelgen::subsonicPeakDb(play(boost, phrase));
    // The sine render measures the mean, and the phrase render measures the subsonic peak, with
    // separate renders for each boost.
    const double mean = modelgen::dcDb(play(boost, sine), static_cast<size_t>(kRate / 2));
    report("phrase below 10 Hz, peak dBFS, boost " + std::to_string(boost), subsonic);
    report("1 kHz sine mean, dBFS, boost " + std::to_string(boost), mean);
    EXPECT_LT(subsonic, -50.0);
    EXPECT_LT(mean, -60.0);
  }
}

TEST(BoostVoice, HighsClipEarlierThanLows)
{
  // Whole periods of both after the ramps and the models' coupling have settled.
  const auto thd = [](double hz) {
    return modelgen::harmonicContentDb(play(50.0f, modelgen::sine(hz, -24.0, static_cast<int>(kRate))), hz,
                                       static_cast<size_t>(kRate / 2));
  };
  const double low = thd(200.0), high = thd(2000.0);
  report("THD at boost 50, 200 Hz at -24 dBFS, dB", low);
  report("THD at boost 50, 2 kHz at -24 dBFS, dB", high);
  // At boost 50 the 2 kHz tone must carry at least 6 dB more harmonic content than the 200 Hz tone
  // at the same -24 dBFS level.
  EXPECT_GE(high - low, 6.0);
}

TEST(BoostVoice, HighSettingsDoNotAliasHarshly)
{
  // At 2.9 kHz every harmonic from the 9th (26.1 kHz) upward lies above the 24 kHz Nyquist limit,
  // so any of them that folds back shows up as inharmonic energy.
  const std::vector<double> sine = modelgen::sine(2900.0, -12.0, static_cast<int>(kRate));
  for (float boost : {70.0f, 100.0f})
  {
    const double inharmonic = modelgen::inharmonicDb(play(boost, sine), 2900.0, static_cast<size_t>(kRate / 2));
    report("inharmonic vs harmonic, 2.9 kHz at -12 dBFS, dB, boost " + std::to_string(boost), inharmonic);
    EXPECT_LE(inharmonic, -40.0) << boost;
  }
}
