#pragma once

#include <vector>

#include "nam/wavenet/config.h"

namespace nam::slimmable_wavenet
{
// A general WaveNet's layer arrays and weight stream, cut down to fewer channels.
struct NarrowedWaveNet
{
  std::vector<wavenet::LayerArrayParams> layer_array_params;
  std::vector<float> weights;
};

// Keeps the first channels[m] residual channels of every layer array m (and the bottleneck in
// proportion when the array has a layer 1x1), taking the first rows and columns of every block of
// the full weight stream. Throws std::runtime_error for arrays whose blocks it cannot cut: grouped
// convolutions and a head rechannel of more than one tap.
NarrowedWaveNet narrow_wavenet(const std::vector<wavenet::LayerArrayParams>& full,
                               const std::vector<float>& full_weights, const std::vector<int>& channels);
} // namespace nam::slimmable_wavenet
