#include "nam/wavenet/entry.h"

#include "nam/wavenet/a2_fast.h"
#include "nam/wavenet/a2_shape.h"
#include "nam/wavenet/config.h"

namespace nam::wavenet
{
// The fixed shape takes the fast model; every other configuration the general one.
std::unique_ptr<nam::ModelConfig> create_config(const nlohmann::json& config, double expected_sample_rate)
{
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
