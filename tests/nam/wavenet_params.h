#pragma once

// Layer-array records for the general WaveNet tests: every field has a plain default (one layer
// of kernel 1, identity-friendly LeakyReLU of slope 1, no gating, no FiLM), and a test changes
// only what it looks at.

#include <vector>

#include "nam/wavenet/config.h"

namespace wavenet_test
{
using nam::activations::ActivationConfig;
using nam::activations::ActivationType;
using nam::wavenet::GatingMode;

inline ActivationConfig activation(ActivationType type, std::optional<float> slope = std::nullopt)
{
  return ActivationConfig{type, slope, {}, {}, {}, {}, {}};
}

inline const ActivationConfig kIdentity = activation(ActivationType::LeakyReLU, 1.0f);

struct ArraySpec
{
  int input_size = 1, condition_size = 1, head_size = 1, head_kernel_size = 1, channels = 1, bottleneck = 1;
  std::vector<int> kernel_sizes{1};
  std::vector<int> dilations{1};
  ActivationConfig primary = kIdentity;
  GatingMode gating = GatingMode::NONE;
  ActivationConfig secondary = activation(ActivationType::Sigmoid);
  bool head_bias = false;
  int groups_input = 1, groups_input_mixin = 1;
  nam::wavenet::Layer1x1Params layer1x1{true, 1};
  nam::wavenet::Head1x1Params head1x1{false, 1, 1};
  // conv_pre, conv_post, input_mixin_pre, input_mixin_post, activation_pre, activation_post,
  // layer1x1_post, head1x1_post
  nam::wavenet::_FiLMParams films[8] = {};

  nam::wavenet::LayerArrayParams params() const
  {
    const std::size_t layers = dilations.size();
    return nam::wavenet::LayerArrayParams(
      input_size, condition_size, head_size, head_kernel_size, channels, bottleneck, kernel_sizes, dilations,
      std::vector<ActivationConfig>(layers, primary), std::vector<GatingMode>(layers, gating), head_bias,
      groups_input, groups_input_mixin, layer1x1, head1x1, std::vector<ActivationConfig>(layers, secondary), films[0],
      films[1], films[2], films[3], films[4], films[5], films[6], films[7]);
  }
};
} // namespace wavenet_test
