#include "nam/wavenet/entry.h"

#include <stdexcept>

#include "nam/wavenet/a2_fast.h"
#include "nam/wavenet/a2_shape.h"

namespace nam::wavenet
{
// Only the fixed-shape route exists so far; every other WaveNet configuration is refused.
std::unique_ptr<nam::ModelConfig> create_config(const nlohmann::json& config, double /*expected_sample_rate*/)
{
  int channels = 0;
  if (a2_fast::is_a2_shape(config, &channels))
    return a2_fast::create_a2_fast_config(config);
  throw std::runtime_error("WaveNet: only the fixed-shape configuration (23 layers, 3 or 8 channels) is supported");
}

namespace
{
const nam::ConfigParserHelper registerWaveNet("WaveNet", create_config);
} // namespace
} // namespace nam::wavenet
