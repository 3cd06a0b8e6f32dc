/*
 * Cuts a full WaveNet weight stream down to fewer channels. It walks the stream block by block in
 * the order the layer arrays read it, copying only the kept rows and inputs of each block and
 * stepping the iterator past the rest. extract_block is the one primitive, reading weights row by
 * row, input by input, tap by tap, then optional biases; the other helpers are its one-tap case, a
 * plain copy for blocks the cut leaves whole, and a walk over one layer's FiLMs. narrow_wavenet
 * runs check_can_cut on each array before reading it and emits narrowed parameters alongside, so
 * the new weights match the new shapes.
 */
#include "nam/wavenet/slim_weights.h"

#include <algorithm>
#include <stdexcept>

namespace nam::slimmable_wavenet
{
namespace
{
using iterator = std::vector<float>::const_iterator;

// One block of out_full rows of in_full inputs of `taps` consecutive weights each (then out_full
// biases): the first out_slim rows keep their first in_slim inputs.
void extract_block(iterator& it, int in_full, int out_full, int in_slim, int out_slim, int taps, bool bias,
                   std::vector<float>& out)
{
  // With no rows, nothing is read or written, not even biases.
  if (out_full < 1)
    return;
  // With no inputs, only the bias part is consumed.
  if (in_full >= 1)
    for (int row = 0; row < out_full; ++row)
      for (int input = 0; input < in_full; ++input)
      {
        // For example, with in_full 4, out_full 3, in_slim 2, out_slim 2 and taps 3, 12 of the 36
        // weights are kept and the iterator still advances 36.
        if (row < out_slim && input < in_slim)
          out.insert(out.end(), it, it + taps);
        it += taps;
      }
  if (bias)
  {
    // Only the first out_slim biases are kept, but all out_full are skipped, so the next block
    // starts in the right place.
    out.insert(out.end(), it, it + out_slim);
    it += out_full;
  }
}

void extract_conv1x1(iterator& it, int in_full, int out_full, int in_slim, int out_slim, bool bias,
                     std::vector<float>& out)
{
  extract_block(it, in_full, out_full, in_slim, out_slim, 1, bias, out);
}

// A block whose shape does not depend on the channel count.
void copy_whole(iterator& it, long count, std::vector<float>& out)
{
  out.insert(out.end(), it, it + count);
  it += count;
}

bool grouped_film(const wavenet::LayerArrayParams& p)
{
  // These are the eight FiLM sites a layer can have, the same ones extract_films reads.
  for (const auto* film : {&p.conv_pre_film_params, &p.conv_post_film_params, &p.input_mixin_pre_film_params,
                           &p.input_mixin_post_film_params, &p.activation_pre_film_params,
                           &p.activation_post_film_params, &p.layer1x1_post_film_params, &p.head1x1_post_film_params})
    if (film->active && film->groups != 1)
      return true;
  return false;
}

void check_can_cut(const wavenet::LayerArrayParams& p)
{
  // Only a one-tap rechannel is laid out like extract_conv1x1 reads it.
  if (p.head_kernel_size != 1)
    throw std::runtime_error("SlimmableWavenet: head rechannel kernel_size must be 1 (slimming with head kernel_size > "
                             "1 is not implemented)");
  if (p.groups_input != 1)
    throw std::runtime_error("SlimmableWavenet: groups_input > 1 not supported");
  if (p.groups_input_mixin != 1)
    throw std::runtime_error("SlimmableWavenet: groups_input_mixin > 1 not supported");
  if (p.layer1x1_params.active && p.layer1x1_params.groups != 1)
    throw std::runtime_error("SlimmableWavenet: layer1x1 groups > 1 not supported");
  if (p.head1x1_params.active && p.head1x1_params.groups != 1)
    throw std::runtime_error("SlimmableWavenet: head1x1 groups > 1 not supported");
  // The cut reads every FiLM as ungrouped; a grouped one would shift everything after it.
  if (grouped_film(p))
    throw std::runtime_error("SlimmableWavenet: FiLM groups > 1 not supported");
}

// The FiLMs of one layer, in stream order. Full and kept row counts are those of the modulated
// block; with shift the scales and shifts together take the first 2x rows. `gate` is 2 for a
// gated or blended layer, whose convolution output has two halves.
void extract_films(iterator& it, const wavenet::LayerArrayParams& p, int gate, int kept_channels,
                   int kept_bottleneck, std::vector<float>& out)
{
  const int condition = p.condition_size;
  // A FiLM here is a biased 1x1 map from the condition. For example, with shift, 16 full rows and
  // 8 kept rows, the block has 32 rows and its first 16 are kept.
  const auto modulated = [&](const wavenet::_FiLMParams& film, int full_rows, int kept_rows) {
    if (!film.active)
      return;
    const int shift = film.shift ? 2 : 1;
    extract_conv1x1(it, condition, full_rows * shift, condition, kept_rows * shift, true, out);
  };
  const auto whole = [&](const wavenet::_FiLMParams& film, int rows) {
    if (film.active)
      copy_whole(it, static_cast<long>(rows) * (film.shift ? 2 : 1) * (condition + 1), out);
  };
  modulated(p.conv_pre_film_params, p.channels, kept_channels);
  modulated(p.conv_post_film_params, p.bottleneck * gate, kept_bottleneck * gate);
  // This FiLM modulates the condition itself, whose size is never cut.
  whole(p.input_mixin_pre_film_params, condition);
  modulated(p.input_mixin_post_film_params, p.bottleneck * gate, kept_bottleneck * gate);
  modulated(p.activation_pre_film_params, p.bottleneck * gate, kept_bottleneck * gate);
  modulated(p.activation_post_film_params, p.bottleneck, kept_bottleneck);
  modulated(p.layer1x1_post_film_params, p.channels, kept_channels);
  // The head 1x1 output count is not cut either, so its FiLM is copied whole.
  whole(p.head1x1_post_film_params, p.head1x1_params.out_channels);
}
} // namespace

NarrowedWaveNet narrow_wavenet(const std::vector<wavenet::LayerArrayParams>& full,
                               const std::vector<float>& full_weights, const std::vector<int>& channels)
{
  NarrowedWaveNet narrowed;
  // The full size bounds the narrowed stream, so inserting never reallocates.
  narrowed.weights.reserve(full_weights.size());
  iterator it = full_weights.begin();
  for (std::size_t m = 0; m < full.size(); ++m)
  {
    const wavenet::LayerArrayParams& p = full[m];
    check_can_cut(p);
    // channels needs at least one entry per layer array; it is indexed without a check.
    const int kept_channels = channels[m];
    const int kept_bottleneck =
      p.layer1x1_params.active ? std::max(1, (kept_channels * p.bottleneck) / p.channels) : kept_channels;
    // The first array reads the model input, which is never cut; later arrays read the previous
    // array's kept channels.
    const int kept_input = m == 0 ? p.input_size : channels[m - 1];
    // Every array but the last has its head size cut to the next entry of channels; the last keeps
    // its output width.
    const int kept_head_size = m + 1 < full.size() ? channels[m + 1] : p.head_size;
    const int head1x1_rows = p.head1x1_params.out_channels;
    const int full_head_inputs = p.head1x1_params.active ? head1x1_rows : p.bottleneck;
    const int kept_head_inputs = p.head1x1_params.active ? head1x1_rows : kept_bottleneck;
    const int condition = p.condition_size;
    std::vector<float>& out = narrowed.weights;

    // This is the array's input rechannel, which has no bias.
    extract_conv1x1(it, p.input_size, p.channels, kept_input, kept_channels, false, out);
    for (std::size_t layer = 0; layer < p.dilations.size(); ++layer)
    {
      const int gate = p.gating_modes[layer] == wavenet::GatingMode::NONE ? 1 : 2;
      // This is the dilated convolution, with kernel_sizes[layer] taps per input and a bias.
      extract_block(it, p.channels, p.bottleneck * gate, kept_channels, kept_bottleneck * gate, p.kernel_sizes[layer],
                    true, out);
      // The input mixin keeps every condition column and only the kept output rows, and has no
      // bias.
      extract_conv1x1(it, condition, p.bottleneck * gate, condition, kept_bottleneck * gate, false, out);
      if (p.layer1x1_params.active)
        extract_conv1x1(it, p.bottleneck, p.channels, kept_bottleneck, kept_channels, true, out);
      if (p.head1x1_params.active)
        extract_conv1x1(it, p.bottleneck, head1x1_rows, kept_bottleneck, head1x1_rows, true, out);
      extract_films(it, p, gate, kept_channels, kept_bottleneck, out);
    }
    // The head rechannel carries a bias only when head_bias is set.
    extract_conv1x1(it, full_head_inputs, p.head_size, kept_head_inputs, kept_head_size, p.head_bias, out);

    // Only the sizes change; every per-layer list and sub-block setting is copied unchanged.
    narrowed.layer_array_params.emplace_back(
      kept_input, condition, kept_head_size, p.head_kernel_size, kept_channels, kept_bottleneck, p.kernel_sizes,
      p.dilations, p.activation_configs, p.gating_modes, p.head_bias, p.groups_input, p.groups_input_mixin,
      p.layer1x1_params, p.head1x1_params, p.secondary_activation_configs, p.conv_pre_film_params,
      p.conv_post_film_params, p.input_mixin_pre_film_params, p.input_mixin_post_film_params,
      p.activation_pre_film_params, p.activation_post_film_params, p.layer1x1_post_film_params,
      p.head1x1_post_film_params);
  }
  // The head scale.
  narrowed.weights.push_back(*it);
  return narrowed;
}
} // namespace nam::slimmable_wavenet
