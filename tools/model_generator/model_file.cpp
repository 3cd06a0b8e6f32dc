/*
 * Turns a generated boost model set into the text of one model file. The file is a container
 * object holding two WaveNet model objects, the small one under max_value 0.5 and the large one
 * under 1.0, plus metadata with loudness, gain and a training report. Every value is spelled
 * through the json_text helpers. The WaveNet config repeats each per-layer setting
 * kFixedShapeLayers times and lists every FiLM slot as switched off. The report reads the chain's
 * constants and the fitted submodels' errors.
 */
#include "tools/model_generator/model_file.h"

#include <cmath>
#include <cstdint>

#include "tools/model_generator/hinge_fit.h"
#include "tools/model_generator/json_text.h"
#include "tools/model_generator/test_signals.h"

namespace modelgen
{
namespace
{
// Holds its own quotes, so it goes into the file as a JSON string, whereas kSampleRate is written
// as a bare number.
const std::string kVersion = "\"0.7.0\"";
const std::string kSampleRate = "48000";

// Writes count copies of one already written element as an inline array; for example,
// repeated("null", 3) gives "[null, null, null]".
std::string repeated(const std::string& element, int count)
{
  return jsonInlineArray(std::vector<std::string>(count, element));
}

// Writes the per-layer kernel sizes or dilations as a JSON integer array, in layer order.
std::string integers(const std::array<std::int32_t, kFixedShapeLayers>& values)
{
  std::vector<std::string> written;
  for (int v : values)
    written.push_back(std::to_string(v));
  return jsonInlineArray(written);
}

JsonObject waveNetConfig(const FixedShapeModel& model)
{
  const std::string channels = std::to_string(model.channels);
  // One shared text for a FiLM slot, added below under all eight slot names, so every slot is
  // written as inactive.
  const std::string inactive = jsonInlineObject({{"active", "false"}, {"shift", "true"}, {"groups", "1"}});
  JsonObject layers;
  // Bottleneck is set to the channel count. activation, gating_mode and secondary_activation need
  // one entry per layer, hence repeated(..., kFixedShapeLayers). head1x1 is off, and the head
  // gives one output over kFixedHeadTaps taps with a bias.
  layers.add("input_size", "1")
    .add("condition_size", "1")
    .add("channels", channels)
    .add("bottleneck", channels)
    .add("kernel_sizes", integers(kFixedKernelSizes))
    .add("dilations", integers(kFixedDilations))
    .add("activation",
         repeated(jsonInlineObject({{"type", jsonString("LeakyReLU")}, {"negative_slope", "0.01"}}),
                  kFixedShapeLayers))
    .add("gating_mode", repeated(jsonString("none"), kFixedShapeLayers))
    .add("secondary_activation", repeated("null", kFixedShapeLayers))
    .add("layer1x1", jsonInlineObject({{"active", "true"}, {"groups", "1"}}))
    .add("head1x1", jsonInlineObject({{"active", "false"}, {"out_channels", "1"}, {"groups", "1"}}))
    .add("head", jsonInlineObject({{"out_channels", "1"}, {"kernel_size", std::to_string(kFixedHeadTaps)},
                                   {"bias", "true"}}));
  for (const char* film : {"conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                           "activation_pre_film", "activation_post_film", "layer1x1_post_film",
                           "head1x1_post_film"})
    layers.add(film, inactive);
  layers.add("groups_input", "1").add("groups_input_mixin", "1").add("slimmable", "null");

  JsonObject config;
  // The layers array holds a single block. The top-level "head" is null, and head_scale carries
  // the model's headScale written as a float.
  config.add("layers", std::vector<JsonObject>{layers})
    .add("head", "null")
    .add("head_scale", jsonFloat(model.headScale))
    .add("in_channels", "1");
  return config;
}

} // namespace

// The weight array keeps the order weightStream() yields, with each value in its shortest
// round-trip float spelling.
JsonObject waveNetModelObject(const FixedShapeModel& model)
{
  std::vector<std::string> weights;
  for (float w : model.weightStream())
    weights.push_back(jsonFloat(w));
  JsonObject object;
  object.add("version", kVersion)
    .add("architecture", jsonString("WaveNet"))
    .add("config", waveNetConfig(model))
    .add("weights", jsonInlineArray(weights))
    .add("sample_rate", kSampleRate);
  return object;
}

namespace
{
// Summarises one fitted submodel: its channel count, which way its linear steps are built (chosen
// by layout.pairs()), the hinge count on each side, and three errors rounded to two decimals.
JsonObject submodelReport(const FittedSubmodel& fitted)
{
  JsonObject report;
  report.add("channels", std::to_string(fitted.layout.channels))
    .add("linear_steps", jsonString(fitted.layout.pairs() ? "pairs of opposite LeakyReLUs"
                                                          : "one LeakyReLU lifted by a bias"))
    .add("hinges_below_zero", std::to_string(fitted.hingesBelow))
    .add("hinges_above_zero", std::to_string(fitted.hingesAbove))
    .add("clipper_fit_error_db", jsonFixed(fitted.fitErrorDb, 2))
    .add("test_set_error_db", jsonFixed(fitted.testSetErrorDb, 2))
    .add("sweep_error_db", jsonFixed(fitted.sweepErrorDb, 2));
  return report;
}

// Narrows each double to float before spelling it, so the file shows these values at float
// precision, as the weights are.
std::string floats(const double* values, size_t count)
{
  std::vector<std::string> written;
  for (size_t i = 0; i < count; ++i)
    written.push_back(jsonFloat(static_cast<float>(values[i])));
  return jsonInlineArray(written);
}

// Writes one factored high-pass: the prototype's description, how well the factors fit it, and
// each factor's taps as a nested array.
JsonObject couplingReport(const FactoredHighPass& filter, const std::string& prototype)
{
  std::vector<std::string> factors;
  for (const auto& factor : filter.factors())
    factors.push_back(floats(factor.data(), factor.size()));
  JsonObject report;
  report.add("prototype", jsonString(prototype))
    .add("realisation", jsonString("1 - product of seven 6-tap low-pass factors (unit DC gain each) at "
                                   "dilations 1, 3, 7, 17, 41, 101, 239, fitted by damped Gauss-Newton to "
                                   "the prototype's complement"))
    .add("factor_fit_error_db", jsonFixed(filter.fitErrorDb(), 2))
    .add("factors", jsonInlineArray(factors));
  return report;
}

JsonObject trainingReport(const BoostModelSet& set)
{
  const BoostChain& chain = set.chain;
  JsonObject reference;
  // The pre-emphasis text prints the treble boost as 20 log10(1 + 2 kEmphasis). For instance, a
  // kEmphasis of 0.5 would print "+6.0 dB". The drive and output-scale rules print the constants
  // at gain 1.0 next to this chain's actual values.
  reference
    .add("input_coupling", couplingReport(chain.inputCoupling(), "first-order RC high-pass, "
                                                                   + jsonFixed(BoostChain::kInputCouplingHz, 0)
                                                                   + " Hz"))
    .add("pre_emphasis", jsonString("x + " + jsonFixed(BoostChain::kEmphasis, 2)
                                    + " (x - L x), L = 6-tap average then 6-tap average of every third "
                                      "sample: unity at DC, up to +"
                                    + jsonFixed(20.0 * std::log10(1.0 + 2.0 * BoostChain::kEmphasis), 1)
                                    + " dB in the treble"))
    .add("drive_db", jsonFixed(chain.driveDb(), 4))
    .add("drive_rule", jsonString(jsonFixed(20.0 * std::log10(BoostChain::kBaseDrive), 2) + " dB at gain 1.0, "
                                  + "rising linearly in dB by " + jsonFixed(BoostChain::kDriveRiseDb, 1)
                                  + " dB up to gain 10.0"))
    .add("clipper", jsonString("tanh(x) for x >= 0, c * tanh(x / c) for x < 0"))
    .add("negative_ceiling_c", jsonFixed(BoostChain::kNegativeCeiling, 2))
    .add("tone", jsonString(std::to_string(BoostChain::kTonePoles) + " one-pole low-passes, -3 dB at "
                            + jsonFixed(BoostChain::kToneCornerHz, 0)
                            + " Hz together, first 16 taps, renormalised to unity at DC"))
    .add("tone_taps", floats(chain.toneTaps().data(), chain.toneTaps().size()))
    .add("output_coupling", couplingReport(chain.outputCoupling(), "second-order Butterworth high-pass, "
                                                                     + jsonFixed(BoostChain::kOutputCouplingHz, 0)
                                                                     + " Hz"))
    .add("output_scale", jsonFixed(chain.outputScale(), 6))
    .add("output_scale_rule", jsonString(jsonFixed(BoostChain::kOutputScale, 2) + " at gain 1.0, rising linearly in dB by "
                                         + jsonFixed(BoostChain::kOutputRiseDb, 1) + " dB up to gain 10.0"));

  // Echoes hinge_fit's constants. kSmallestWeightedInput prints with three decimals as "0.003",
  // and kDensityFloor prints as a percentage, so 0.02 becomes "2 %".
  JsonObject fit;
  fit.add("clipper_input_range", jsonFixed(kFitRange, 1))
    .add("weighting", jsonString("1 / max(|w|, " + jsonFixed(kSmallestWeightedInput, 3) + ") up to 1, "
                                 + jsonFixed(kOverRangeWeight, 1) + " times that beyond"))
    .add("hinge_placement", jsonString("equal shares of (weight * curvature^2)^(1/5) plus "
                                       + jsonFixed(100.0 * kDensityFloor, 0) + " % of its peak, each side"))
    .add("submodels", std::vector<JsonObject>{submodelReport(set.small), submodelReport(set.large)});

  JsonObject training;
  training
    .add("method",
         jsonString("constructive: layers 0-6 run the input coupling's factors on one residual channel and "
                    "collect the difference, layers 7-8 the pre-emphasis, layers 9-15 hold LeakyReLU hinges "
                    "of the clipper input (weighted least-squares fit of the drive and clipper) summed into "
                    "a residual channel by the 1x1s, layers 16-22 run the output coupling's factors with the "
                    "head collecting the difference; head taps carry the tone low-pass, head scale the "
                    "output scale"))
    .add("reference_chain", reference)
    .add("fit", fit)
    .add("test_set", jsonString("plucked-string phrases at -40, -30 and -18 dBFS RMS; sines of 82, 440 and "
                                "2000 Hz at -40, -20 and 0 dBFS; the test signal"))
    .add("test_signal", jsonString("logarithmic sine sweep 55 Hz to 5500 Hz over 3 s at 48 kHz, level rising "
                                   "linearly in dB from -40 to 0 dBFS peak"))
    .add("error_measure", jsonString("energy of (model - reference chain) over the reference's, dB"))
    .add("loudness_measure", jsonString("RMS of the 8-channel model's output for the test signal, dBFS"));
  return training;
}
} // namespace

// The gain is written with one decimal, so gain 1.0 gives "BOOST-GAIN1.0.wav.nam". Gains that
// agree to one decimal share a file name.
std::string modelFileName(double gain) { return "BOOST-GAIN" + jsonFixed(gain, 1) + ".wav.nam"; }

std::string modelFileText(const BoostModelSet& set)
{
  JsonObject metadata;
  // The date fields are constants, so runs made at different times still write the same bytes.
  metadata
    .add("date", jsonInlineObject({{"year", "2025"},
                                   {"month", "6"},
                                   {"day", "1"},
                                   {"hour", "12"},
                                   {"minute", "0"},
                                   {"second", "0"}}))
    .add("loudness", jsonFixed(set.loudnessDb, 3))
    .add("gain", jsonFixed(set.chain.gain(), 1))
    .add("training", trainingReport(set));

  JsonObject small, large;
  // The submodels are listed smallest first, with max_value 0.5 for the small model and 1.0 for
  // the large one.
  small.add("max_value", "0.5").add("model", waveNetModelObject(set.small.model));
  large.add("max_value", "1.0").add("model", waveNetModelObject(set.large.model));
  JsonObject config;
  config.add("submodels", std::vector<JsonObject>{small, large});

  JsonObject file;
  // The container has an empty weight array of its own; all weights sit in the two nested model
  // objects.
  file.add("version", kVersion)
    .add("metadata", metadata)
    .add("architecture", jsonString("SlimmableContainer"))
    .add("config", config)
    .add("weights", "[]")
    .add("sample_rate", kSampleRate);
  // text() ends at the closing brace, so a newline is added to end the file.
  return file.text() + "\n";
}
} // namespace modelgen
