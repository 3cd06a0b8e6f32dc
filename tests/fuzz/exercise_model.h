#pragma once

// What both loader fuzz targets do with a model file: load it, prepare it and run two short
// blocks of a signal. A refusal (any exception) is a fine outcome; running out of memory is not,
// so bad_alloc aborts to show as a finding.

#include <cstdlib>
#include <exception>
#include <new>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "nam/loader.h"

namespace fuzz
{
inline void run_blocks(nam::DSP& model)
{
  constexpr int kFrames = 64;
  // Prewarming runs up to a second of silence through the model: it would cost most of the time
  // of a run and reach nothing that the blocks below do not. Its count is still asked for.
  model.SetPrewarmOnReset(false);
  model.Reset(48000.0, kFrames);
  if (model.GetPrewarmSamples() < 0)
    std::abort();
  std::vector<std::vector<double>> inputs(static_cast<std::size_t>(model._in_channels), std::vector<double>(kFrames));
  std::vector<std::vector<double>> outputs(static_cast<std::size_t>(model._out_channels), std::vector<double>(kFrames));
  std::vector<double*> in, out;
  for (auto& channel : inputs)
  {
    for (int t = 0; t < kFrames; ++t)
      channel[static_cast<std::size_t>(t)] = (t % 7 - 3) * 0.1;
    in.push_back(channel.data());
  }
  for (auto& channel : outputs)
    out.push_back(channel.data());
  model.process(in.data(), out.data(), kFrames);
  model.process(in.data(), out.data(), 1);
}

inline void exercise_model(const nlohmann::json& file)
{
  try
  {
    auto model = nam::get_dsp(file, nam::DspLoadOptions{});
    run_blocks(*model);
  }
  catch (const std::bad_alloc&)
  {
    std::abort();
  }
  catch (const std::exception&)
  {
  }
}
} // namespace fuzz
