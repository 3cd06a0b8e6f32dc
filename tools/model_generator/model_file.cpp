#include "tools/model_generator/model_file.h"

#include <cstdint>

#include "tools/model_generator/hinge_fit.h"
#include "tools/model_generator/json_text.h"
#include "tools/model_generator/test_signals.h"

namespace modelgen
{
namespace
{
const std::string kVersion = "\"0.7.0\"";
const std::string kSampleRate = "48000";

std::string repeated(const std::string& element, int count)
{
  return jsonInlineArray(std::vector<std::string>(count, element));
}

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
  const std::string inactive = jsonInlineObject({{"active", "false"}, {"shift", "true"}, {"groups", "1"}});
  JsonObject layers;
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
  config.add("layers", std::vector<JsonObject>{layers})
    .add("head", "null")
    .add("head_scale", jsonFloat(model.headScale))
    .add("in_channels", "1");
  return config;
}

} // namespace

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
JsonObject submodelReport(const FittedSubmodel& fitted)
{
  JsonObject report;
  report.add("channels", std::to_string(fitted.split.channels))
    .add("positive_head_channels", std::to_string(fitted.split.positiveChannels))
    .add("hinges_below_zero", std::to_string(fitted.split.hingesBelow()))
    .add("hinges_above_zero", std::to_string(fitted.split.hingesAbove()))
    .add("clipper_fit_error_db", jsonFixed(fitted.fitErrorDb, 2))
    .add("sweep_error_db", jsonFixed(fitted.sweepErrorDb, 2));
  return report;
}

JsonObject trainingReport(const BoostModelSet& set)
{
  const BoostChain& chain = set.chain;
  std::vector<std::string> tone;
  for (double t : chain.toneTaps())
    tone.push_back(jsonFloat(static_cast<float>(t)));

  JsonObject reference;
  reference.add("drive_db", jsonFixed(BoostChain::kMaxDriveDb * (chain.gain() - 1.0) / 9.0, 4))
    .add("drive", jsonFixed(chain.drive(), 6))
    .add("clipper", jsonString("tanh(x) for x >= 0, c * tanh(x / c) for x < 0"))
    .add("negative_ceiling_c", jsonFixed(BoostChain::kNegativeCeiling, 2))
    .add("tone", jsonString("two one-pole low-passes, -3 dB at " + jsonFixed(BoostChain::kToneCornerHz, 0)
                            + " Hz together, first 16 taps, renormalised to unity at DC"))
    .add("tone_taps", jsonInlineArray(tone))
    .add("output_scale", jsonFixed(chain.outputScale(), 6))
    .add("output_scale_rule", jsonString("loudest possible output peak -1 dBFS"));

  JsonObject fit;
  fit.add("input_range", jsonFixed(kFitRange, 1))
    .add("weighting", jsonString("1 / max(|u|, " + jsonFixed(kSmallestWeightedInput, 3) + ") up to full scale, "
                                 + jsonFixed(kOverRangeWeight, 1) + " times that beyond"))
    .add("hinge_placement", jsonString("equal shares of (weight * curvature^2)^(1/5) plus "
                                       + jsonFixed(100.0 * kDensityFloor, 0) + " % of its peak, each side"))
    .add("submodels", std::vector<JsonObject>{submodelReport(set.small), submodelReport(set.large)});

  JsonObject training;
  training
    .add("method", jsonString("weighted least-squares fit of LeakyReLU hinges (one per layer and channel, fed "
                              "by the input mixin) to the reference clipper; head taps realise the tone "
                              "low-pass, head bias the fit's constant, head scale the output scale"))
    .add("reference_chain", reference)
    .add("fit", fit)
    .add("test_signal", jsonString("logarithmic sine sweep 55 Hz to 5500 Hz over 3 s at 48 kHz, level rising "
                                   "linearly in dB from -40 to 0 dBFS peak"))
    .add("error_measure", jsonString("energy of (model - reference chain) over the reference's, dB"))
    .add("loudness_measure", jsonString("RMS of the 8-channel model's output for the test signal, dBFS"));
  return training;
}
} // namespace

std::string modelFileName(double gain) { return "BOOST-GAIN" + jsonFixed(gain, 1) + ".wav.nam"; }

std::string modelFileText(const BoostModelSet& set)
{
  JsonObject metadata;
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
  small.add("max_value", "0.5").add("model", waveNetModelObject(set.small.model));
  large.add("max_value", "1.0").add("model", waveNetModelObject(set.large.model));
  JsonObject config;
  config.add("submodels", std::vector<JsonObject>{small, large});

  JsonObject file;
  file.add("version", kVersion)
    .add("metadata", metadata)
    .add("architecture", jsonString("SlimmableContainer"))
    .add("config", config)
    .add("weights", "[]")
    .add("sample_rate", kSampleRate);
  return file.text() + "\n";
}
} // namespace modelgen
