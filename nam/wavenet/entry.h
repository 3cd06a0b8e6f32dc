#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "nam/registry.h"

namespace nam::wavenet
{
// The parser registered under "WaveNet": picks the model configuration for a "config" object.
std::unique_ptr<nam::ModelConfig> create_config(const nlohmann::json& config, double expected_sample_rate);
} // namespace nam::wavenet
