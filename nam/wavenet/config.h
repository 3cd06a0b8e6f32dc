#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/activations.h"
#include "nam/dsp.h"
#include "nam/registry.h"

namespace nam::wavenet
{
enum class GatingMode : std::int32_t
{
  NONE = 0,
  GATED = 1,
  BLENDED = 2,
};

// One feature-wise modulation site of a layer.
struct _FiLMParams
{
  bool active = false;
  bool shift = false;
  int groups = 1;
};

struct Layer1x1Params
{
  bool active = true;
  int groups = 1;
};

struct Head1x1Params
{
  bool active = false;
  int out_channels = 0;
  int groups = 1;
};

// One layer array as a model file describes it. Plain values: a narrowed copy can be built from
// any of its fields.
struct LayerArrayParams
{
  // Copies the lists, then checks that every per-layer list has one entry per dilation
  // (std::invalid_argument otherwise). Values inside the lists are checked by the layers.
  LayerArrayParams(int input_size, int condition_size, int head_size, int head_kernel_size, int channels,
                   int bottleneck, const std::vector<int>& kernel_sizes, const std::vector<int>& dilations,
                   const std::vector<activations::ActivationConfig>& activation_configs,
                   const std::vector<GatingMode>& gating_modes, bool head_bias, int groups_input,
                   int groups_input_mixin, const Layer1x1Params& layer1x1_params, const Head1x1Params& head1x1_params,
                   const std::vector<activations::ActivationConfig>& secondary_activation_configs,
                   const _FiLMParams& conv_pre_film_params, const _FiLMParams& conv_post_film_params,
                   const _FiLMParams& input_mixin_pre_film_params, const _FiLMParams& input_mixin_post_film_params,
                   const _FiLMParams& activation_pre_film_params, const _FiLMParams& activation_post_film_params,
                   const _FiLMParams& layer1x1_post_film_params, const _FiLMParams& head1x1_post_film_params);

  int input_size;
  int condition_size;
  int head_size;
  int head_kernel_size;
  int channels;
  int bottleneck;
  std::vector<int> kernel_sizes;
  std::vector<int> dilations;
  std::vector<activations::ActivationConfig> activation_configs;
  std::vector<GatingMode> gating_modes;
  bool head_bias;
  int groups_input;
  int groups_input_mixin;
  Layer1x1Params layer1x1_params;
  Head1x1Params head1x1_params;
  std::vector<activations::ActivationConfig> secondary_activation_configs;
  _FiLMParams conv_pre_film_params;
  _FiLMParams conv_post_film_params;
  _FiLMParams input_mixin_pre_film_params;
  _FiLMParams input_mixin_post_film_params;
  _FiLMParams activation_pre_film_params;
  _FiLMParams activation_post_film_params;
  _FiLMParams layer1x1_post_film_params;
  _FiLMParams head1x1_post_film_params;
};

// One layer's share of its array's parameters.
struct LayerParams
{
  LayerParams(const LayerArrayParams& array, std::size_t layer);

  int condition_size;
  int channels;
  int bottleneck;
  int kernel_size;
  int dilation;
  activations::ActivationConfig activation_config;
  GatingMode gating_mode;
  int groups_input;
  int groups_input_mixin;
  Layer1x1Params layer1x1_params;
  Head1x1Params head1x1_params;
  activations::ActivationConfig secondary_activation_config;
  _FiLMParams conv_pre_film_params;
  _FiLMParams conv_post_film_params;
  _FiLMParams input_mixin_pre_film_params;
  _FiLMParams input_mixin_post_film_params;
  _FiLMParams activation_pre_film_params;
  _FiLMParams activation_post_film_params;
  _FiLMParams layer1x1_post_film_params;
  _FiLMParams head1x1_post_film_params;
};

// The optional post-stack head after the last layer array.
struct HeadParams
{
  int in_channels;
  int channels;
  int out_channels;
  std::vector<int> kernel_sizes;
  activations::ActivationConfig activation_config;
};

// A parsed WaveNet "config": the records the general model is built from.
class WaveNetConfig : public nam::ModelConfig
{
public:
  // Builds the general WaveNet, handing it the head parameters and the condition model.
  std::unique_ptr<nam::DSP> create(std::vector<float> weights, double expected_sample_rate) override;

  int in_channels = 1;
  std::vector<LayerArrayParams> layer_array_params;
  float head_scale = 1.0f;
  bool with_head = false;
  std::optional<HeadParams> head_params;
  std::unique_ptr<nam::DSP> condition_dsp;
};

// Reads a WaveNet "config" object with its defaults and legacy forms; loads "condition_dsp".
// The JSON library's errors pass through; the parser's own name the layer array they concern.
WaveNetConfig parse_config_json(const nlohmann::json& config, double expected_sample_rate);
} // namespace nam::wavenet
