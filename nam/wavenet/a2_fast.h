#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/registry.h"

namespace nam::wavenet::a2_fast
{
// Builds the fast model for a configuration of the fixed shape.
class A2FastConfig : public nam::ModelConfig
{
public:
  explicit A2FastConfig(int channels) : channels(channels) {}
  // Reads the weights in the general WaveNet's order, so one file serves either implementation.
  std::unique_ptr<nam::DSP> create(std::vector<float> weights, double expected_sample_rate) override;

  int channels;
};

// Throws when the configuration does not have the fixed shape.
std::unique_ptr<nam::ModelConfig> create_a2_fast_config(const nlohmann::json& config);
} // namespace nam::wavenet::a2_fast
