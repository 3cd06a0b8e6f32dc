/*
 * Estimates, from the layer-array and head records alone, how many layers, how long a receptive
 * field and how many matrix values a WaveNet would hold, and hands any total that passes its limit
 * to limits::refuse. check_shape_budget walks every array and then every layer in order, and
 * layer_elements prices one layer. All sums are 64-bit, so products of int sizes cannot wrap. size
 * clamps negatives to zero, so a malformed size adds nothing here and is left to the part that
 * reads it. The layer count is checked inside the loop; the other two totals are checked only
 * after the head is added.
 */
#include "nam/wavenet/shape_budget.h"

#include <algorithm>
#include <cstdint>

#include "nam/limits.h"

namespace nam::wavenet
{
namespace
{
// A negative size is refused with its own message when its part is built; here it counts as none.
std::int64_t size(int value)
{
  return std::max(value, 0);
}

// Values the dense matrices and the convolution history of one layer hold once the model is reset.
std::int64_t layer_elements(const LayerParams& p)
{
  const std::int64_t channels = size(p.channels), bottleneck = size(p.bottleneck), condition = size(p.condition_size);
  // A gated or blended layer's convolution has two output halves, so a bottleneck of 8 gives a
  // width of 16.
  const std::int64_t width = p.gating_mode == GatingMode::NONE ? bottleneck : 2 * bottleneck;
  // This is the history a dilated convolution keeps. For example, kernel_size 3 and dilation 4
  // give a span of 8 frames, which the next line counts as 16 values per channel.
  const std::int64_t span = std::int64_t{p.kernel_size - 1} * p.dilation;
  // The convolution weights plus the input-mixin matrix. For example, channels 16, bottleneck 8,
  // gated, kernel 3, dilation 4 and condition 1 give 768 + 256 + 16 = 1040.
  std::int64_t elements = std::int64_t{p.kernel_size} * width * channels + 2 * span * channels + width * condition;
  if (p.layer1x1_params.active)
    elements += channels * bottleneck;
  if (p.head1x1_params.active)
    elements += size(p.head1x1_params.out_channels) * bottleneck;
  // An active FiLM is a map from the condition to `rows` values, doubled when it also produces
  // shifts.
  const auto film = [&](const _FiLMParams& site, std::int64_t rows) {
    if (site.active)
      elements += (site.shift ? 2 * rows : rows) * condition;
  };
  film(p.conv_pre_film_params, channels);
  film(p.conv_post_film_params, width);
  film(p.input_mixin_pre_film_params, condition);
  film(p.input_mixin_post_film_params, width);
  film(p.activation_pre_film_params, width);
  film(p.activation_post_film_params, bottleneck);
  film(p.layer1x1_post_film_params, channels);
  film(p.head1x1_post_film_params, size(p.head1x1_params.out_channels));
  return elements;
}
} // namespace

void check_shape_budget(const std::vector<LayerArrayParams>& layer_array_params,
                        const std::optional<HeadParams>& head_params)
{
  std::int64_t layers = 0, receptive_field = 0, elements = 0;
  for (const LayerArrayParams& array : layer_array_params)
  {
    layers += static_cast<std::int64_t>(array.dilations.size());
    // Checked per array, so an overlong dilation list is refused before its layers are walked.
    if (layers > limits::kMaxLayers)
      limits::refuse("WaveNet: number of layers", layers, limits::kMaxLayers);
    // The head rechannel reads the head 1x1 outputs when that block is active, otherwise the
    // bottleneck.
    const std::int64_t head_inputs = size(array.head1x1_params.active ? array.head1x1_params.out_channels
                                                                      : array.bottleneck);
    elements += size(array.channels) * size(array.input_size)
                + size(array.head_kernel_size) * size(array.head_size) * head_inputs;
    receptive_field += array.head_kernel_size;
    for (std::size_t i = 0; i < array.dilations.size(); ++i)
    {
      // The per-layer record is built from the array's per-layer lists at index i.
      const LayerParams layer(array, i);
      // Skipping these keeps a bad kernel size or dilation from adding a negative span.
      if (layer.kernel_size < 1 || layer.dilation < 0)
        continue; // refused with its own message when the layer is built
      receptive_field += std::int64_t{layer.kernel_size - 1} * layer.dilation;
      elements += layer_elements(layer);
    }
  }
  if (head_params)
  {
    std::int64_t in_channels = size(head_params->in_channels);
    for (std::size_t i = 0; i < head_params->kernel_sizes.size(); ++i)
    {
      // Head convolutions chain: each reads the previous one's outputs, and only the last writes
      // out_channels.
      const std::int64_t out_channels =
        size(i + 1 == head_params->kernel_sizes.size() ? head_params->out_channels : head_params->channels);
      const std::int64_t kernel_size = size(head_params->kernel_sizes[i]);
      // The max keeps a zero kernel from adding a negative history term.
      elements += kernel_size * out_channels * in_channels + 2 * std::max<std::int64_t>(kernel_size - 1, 0) * in_channels;
      receptive_field += kernel_size;
      in_channels = out_channels;
    }
  }
  if (receptive_field > limits::kMaxReceptiveField)
    limits::refuse("WaveNet: receptive field", receptive_field, limits::kMaxReceptiveField);
  if (elements > limits::kMaxElements)
    limits::refuse("WaveNet: number of matrix values", elements, limits::kMaxElements);
}
} // namespace nam::wavenet
