#pragma once

#include <optional>
#include <vector>

#include "nam/wavenet/config.h"

namespace nam::wavenet
{
// Refuses, before anything is allocated, a WaveNet whose records ask for more layers, a longer
// receptive field or more matrix values than the runtime's limits allow. The sizes themselves
// are checked when they are read; this bounds their products.
void check_shape_budget(const std::vector<LayerArrayParams>& layer_array_params,
                        const std::optional<HeadParams>& head_params);
} // namespace nam::wavenet
