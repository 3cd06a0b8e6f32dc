/*
 * Shared helpers for the resampling tests. They make reproducible noise from a seed, stream it
 * through a ResamplingContainer block by block with a pass-through process function, and build a
 * freshly reset container for one run. Tests can then compare outputs of different block patterns
 * or threads sample for sample.
 */
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "processor/resampling/ResamplingContainer.h"

namespace resampling_test
{
using Container = dsp::ResamplingContainer<double, 1, 12>;
using Resampler = dsp::LanczosResampler<double, 1, 12>;

// Passed to every container's constructor; the rate a run actually uses comes from the later Reset
// call.
constexpr double kModelRate = 48000.0;

inline void identity(double** in, double** out, int n) { std::copy(in[0], in[0] + n, out[0]); }

inline std::vector<double> noise(std::size_t n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& x : v)
    x = dist(rng);
  return v;
}

// Streams `input` through ProcessBlock in consecutive blocks whose sizes cycle through
// `blockSizes` (0 is allowed as long as some size is positive).
inline std::vector<double> runInBlocks(Container& container, const std::vector<double>& input,
                                       const std::vector<int>& blockSizes,
                                       const Container::BlockProcessFunc& func = identity)
{
  // Output is sized like the input, and each block writes at the offset it reads from, so results
  // line up sample for sample.
  std::vector<double> output(input.size());
  std::size_t start = 0;
  for (std::size_t b = 0; start < input.size(); ++b)
  {
    // The last block is clipped to what remains: with sizes {512} and 1000 samples the blocks are
    // 512 and then 488.
    const int n = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(blockSizes[b % blockSizes.size()]), input.size() - start));
    const double* in[1] = {input.data() + start};
    double* out[1] = {output.data() + start};
    container.ProcessBlock(in, out, n, func);
    start += static_cast<std::size_t>(n);
  }
  return output;
}

inline std::vector<double> runFresh(double rate, const std::vector<double>& input,
                                    const std::vector<int>& blockSizes)
{
  Container container(kModelRate);
  // Reset comes before the first ProcessBlock, with the rate under test, so every run starts from
  // the same state.
  container.Reset(rate, 512);
  return runInBlocks(container, input, blockSizes);
}
} // namespace resampling_test
