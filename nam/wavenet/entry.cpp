#include "nam/wavenet/entry.h"

#include <stdexcept>
#include <string>

#include "nam/wavenet/a2_fast.h"
#include "nam/wavenet/a2_shape.h"
#include "nam/wavenet/config.h"
#include "nam/wavenet/slimmable_wavenet.h"

namespace nam::wavenet
{
namespace
{
// The first layer array whose "slimmable" object names a method decides; later ones are not read.
bool takes_slimmable_route(const nlohmann::json& config)
{
  const auto layers = config.find("layers");
  if (layers == config.end() || !layers->is_array())
    return false;
  for (const auto& array : *layers)
  {
    if (!array.is_object())
      continue;
    const auto slimmable = array.find("slimmable");
    if (slimmable == array.end() || !slimmable->is_object())
      continue;
    const std::string method = slimmable->value("method", std::string());
    if (method.empty())
      continue;
    if (method == "slice_channels_uniform")
      return true;
    throw std::runtime_error("SlimmableWavenet: unsupported slimmable method '" + method + "'");
  }
  return false;
}
} // namespace

// Slimmable first, then the fixed shape on the fast model, then the general model. The slimmable
// configuration is checked only when its model is created.
std::unique_ptr<nam::ModelConfig> create_config(const nlohmann::json& config, double expected_sample_rate)
{
  if (takes_slimmable_route(config))
    return std::make_unique<slimmable_wavenet::SlimmableWavenetConfig>(config, expected_sample_rate);
  int channels = 0;
  if (a2_fast::is_a2_shape(config, &channels))
    return a2_fast::create_a2_fast_config(config);
  return std::make_unique<WaveNetConfig>(parse_config_json(config, expected_sample_rate));
}

namespace
{
const nam::ConfigParserHelper registerWaveNet("WaveNet", create_config);
} // namespace
} // namespace nam::wavenet
