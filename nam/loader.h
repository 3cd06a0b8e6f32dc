#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"

namespace nam
{
// A parsed model file, filled field by field by its producer.
struct dspData
{
  std::string version;
  std::string architecture;
  nlohmann::json config;
  nlohmann::json metadata;
  std::vector<float> weights;
  double expected_sample_rate = -1.0;
};

// Carries nothing; every caller passes a default-constructed one.
struct DspLoadOptions
{
};

// Moves the weights out of data once the architecture's parser has accepted the config.
std::unique_ptr<DSP> get_dsp(dspData& data, DspLoadOptions options);
// Loads a model object nested in another model file.
std::unique_ptr<DSP> get_dsp(const nlohmann::json& model, DspLoadOptions options);
} // namespace nam
