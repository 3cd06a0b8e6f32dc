/*
 * Helpers the model tests share. model_file wraps an architecture, its config and a flat weight
 * list in model-file JSON, and load hands that JSON to nam::get_dsp with default options. The
 * random helpers each seed their own mt19937, so the same seed and count always give the same
 * weights or signal. run then streams a Signal through a loaded model in blocks of varying length,
 * so a test can compare block schedules on one input.
 */
#pragma once

// Shared by the Linear, LSTM and ConvNet tests: model files built in the test, random signals and
// weights, and a runner that feeds a multi-channel stream through a model in blocks.

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "nam/loader.h"

namespace model_stream
{
// [channel][frame]
using Signal = std::vector<std::vector<double>>;

inline nlohmann::json model_file(const std::string& architecture, const nlohmann::json& config,
                                 const std::vector<float>& weights, double sample_rate = 48000.0)
{
  // Only the version string is fixed; every other field comes from the arguments, with 48 kHz as
  // the default rate.
  return {{"version", "0.7.0"},
          {"architecture", architecture},
          {"config", config},
          {"weights", weights},
          {"sample_rate", sample_rate}};
}

inline std::unique_ptr<nam::DSP> load(const std::string& architecture, const nlohmann::json& config,
                                      const std::vector<float>& weights, double sample_rate = 48000.0)
{
  return nam::get_dsp(model_file(architecture, config, weights, sample_rate), nam::DspLoadOptions{});
}

inline std::vector<float> random_weights(std::size_t count, unsigned seed, float scale = 0.5f)
{
  // A fresh engine on each call: equal seed and count give equal weights, whatever was drawn
  // before.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-scale, scale);
  std::vector<float> weights(count);
  for (float& w : weights)
    w = d(rng);
  return weights;
}

inline Signal random_signal(int channels, int frames, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  // All channels draw from one engine in channel order, so channel 0 takes the first `frames`
  // values and channel 1 the next.
  Signal signal(static_cast<std::size_t>(channels), std::vector<double>(static_cast<std::size_t>(frames)));
  for (auto& channel : signal)
    for (double& x : channel)
      x = d(rng);
  return signal;
}

// Feeds the stream through the model in blocks whose lengths cycle through `blocks`.
inline Signal run(nam::DSP& model, const Signal& input, const std::vector<int>& blocks)
{
  // Every channel is taken to have the length of input[0], so input must hold at least one
  // channel.
  const int frames = static_cast<int>(input[0].size());
  // Output is prefilled with -99.0, so any frame the model leaves unwritten stands out against
  // real output.
  Signal output(static_cast<std::size_t>(model._out_channels), std::vector<double>(input[0].size(), -99.0));
  std::vector<double*> in(input.size()), out(output.size());
  int pos = 0;
  // b counts blocks; the loop ends when pos reaches frames, so an empty input never calls process.
  for (std::size_t b = 0; pos < frames; ++b)
  {
    // Block lengths cycle through `blocks` and the last one is cut to what remains: 10 frames with
    // {4, 3} run as 4, 3, then 3. `blocks` must not be empty.
    const int n = std::min(blocks[b % blocks.size()], frames - pos);
    for (std::size_t c = 0; c < in.size(); ++c)
      in[c] = const_cast<double*>(input[c].data()) + pos;
    for (std::size_t c = 0; c < out.size(); ++c)
      out[c] = output[c].data() + pos;
    model.process(in.data(), out.data(), n);
    pos += n;
  }
  return output;
}

inline Signal silence(int channels, int frames)
{
  return Signal(static_cast<std::size_t>(channels), std::vector<double>(static_cast<std::size_t>(frames), 0.0));
}
} // namespace model_stream
