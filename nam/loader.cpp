/*
 * Turns a parsed model into a DSP. The version is verified, optional metadata numbers are read,
 * the parser registered for the architecture builds a config, and the config builds the model from
 * the weights. Any metadata found is then copied onto the model with its flag set. The JSON
 * overload gathers these fields into a dspData and delegates.
 */
#include "nam/loader.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "nam/json_number.h"
#include "nam/registry.h"
#include "nam/version.h"

namespace nam
{
namespace
{
// Metadata that is not an object, or a key that is absent or null, yields no value; a string there
// throws the library's type error.
std::optional<double> metadata_number(const nlohmann::json& metadata, const char* key)
{
  if (!metadata.is_object())
    return std::nullopt;
  const auto it = metadata.find(key);
  if (it == metadata.end() || it->is_null())
    return std::nullopt;
  return it->get<double>();
}

std::unique_ptr<DSP> get_dsp_with_current_prewarm_default(dspData& data)
{
  verify_config_version(data.version);

  // Read before the architecture lookup, so a malformed value fails the load early.
  const auto loudness = metadata_number(data.metadata, "loudness");
  const auto input_level = metadata_number(data.metadata, "input_level_dbu");
  const auto output_level = metadata_number(data.metadata, "output_level_dbu");

  // An unknown architecture is refused before any weight is touched.
  const ConfigParser* parser = ConfigParserRegistry::instance().findParser(data.architecture);
  if (parser == nullptr)
    throw std::runtime_error("No config parser registered for architecture: " + data.architecture);
  std::unique_ptr<ModelConfig> config = (*parser)(data.config, data.expected_sample_rate);

  std::vector<float> weights = std::move(data.weights);
  data.weights.clear(); // a moved-from vector is only guaranteed valid, not empty
  std::unique_ptr<DSP> model = config->create(std::move(weights), data.expected_sample_rate);

  if (loudness)
  {
    model->_loudness = *loudness;
    model->_has_loudness = true;
  }
  if (input_level)
  {
    model->_input_level = static_cast<float>(*input_level);
    model->_has_input_level = true;
  }
  if (output_level)
  {
    model->_output_level = static_cast<float>(*output_level);
    model->_has_output_level = true;
  }
  return model;
}
} // namespace

std::unique_ptr<DSP> get_dsp(dspData& data, DspLoadOptions)
{
  return get_dsp_with_current_prewarm_default(data);
}

std::unique_ptr<DSP> get_dsp(const nlohmann::json& model, DspLoadOptions options)
{
  verify_config_version(model.at("version").get<std::string>());
  nlohmann::json config = model.at("config");
  const auto weights = model.find("weights");
  if (weights == model.end())
    throw std::runtime_error("Corrupted model file is missing weights.");

  dspData data;
  data.weights = json_floats(*weights);
  data.version = model.at("version").get<std::string>();
  data.architecture = model.at("architecture").get<std::string>();
  data.config = std::move(config);
  const auto metadata = model.find("metadata");
  // Absent metadata becomes null, which metadata_number reads as having no values.
  data.metadata = metadata == model.end() ? nlohmann::json() : *metadata;
  const auto sample_rate = model.find("sample_rate");
  // Without sample_rate the rate stays -1, the same as dspData's default.
  data.expected_sample_rate = sample_rate == model.end() ? -1.0 : sample_rate->get<double>();
  return get_dsp(data, options);
}
} // namespace nam
