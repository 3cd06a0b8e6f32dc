#pragma once

// Shared by the general WaveNet tests: building the general model for a configuration, running a
// signal through any model in blocks, and comparing outputs to single-precision rounding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "nam/wavenet/config.h"
#include "tests/nam/model_stream.h"

namespace wavenet_test
{
// The general model for any configuration, whichever model the entry would pick for it.
inline std::unique_ptr<nam::DSP> general(const nlohmann::json& config, std::vector<float> weights,
                                         double sample_rate = 48000.0)
{
  return nam::wavenet::parse_config_json(config, sample_rate).create(std::move(weights), sample_rate);
}

// Uniform values of a moderate scale: weights for small models, or a test signal.
using model_stream::random_weights;

// Feeds one channel through the model in blocks of `block` frames (the last may be shorter).
inline std::vector<double> run(nam::DSP& model, const std::vector<double>& signal, int block)
{
  std::vector<double> in(signal), out(signal.size(), 0.0);
  for (std::size_t pos = 0; pos < signal.size(); pos += block)
  {
    double* i = in.data() + pos;
    double* o = out.data() + pos;
    model.process(&i, &o, static_cast<int>(std::min<std::size_t>(block, signal.size() - pos)));
  }
  return out;
}

inline double peak(const std::vector<double>& v)
{
  double p = 0.0;
  for (double x : v)
    p = std::max(p, std::abs(x));
  return p;
}

// Rounding differences through a deep stack scale with the output; a wrong tap, weight or
// position is off by the signal's own size.
inline void expect_close(const std::vector<double>& got, const std::vector<double>& want, double relative = 2e-5)
{
  ASSERT_EQ(got.size(), want.size());
  const double tolerance = relative * std::max(peak(want), 1e-3);
  for (std::size_t t = 0; t < got.size(); ++t)
    ASSERT_NEAR(got[t], want[t], tolerance) << "frame " << t;
}
} // namespace wavenet_test
