#pragma once

#include <memory>
#include <vector>

#include <Eigen/Dense>

#include "nam/activations.h"
#include "nam/conv1d.h"
#include "nam/conv1x1.h"
#include "nam/film.h"
#include "nam/gating_activations.h"
#include "nam/wavenet/config.h"

namespace nam::wavenet::detail
{
// One dilated residual layer: convolution plus condition mixin, activation (plain, gated or
// blended), an optional 1x1 back into the residual stream and an optional 1x1 towards the head,
// with up to eight feature-wise modulations of the condition around those stages.
class Layer
{
public:
  // Throws std::invalid_argument for shapes the layer cannot run (see LayerArray).
  explicit Layer(const LayerParams& params);
  Layer(Layer&&) = default;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  Layer& operator=(Layer&&) = delete;

  void SetMaxBufferSize(int max_buffer_size);
  long weight_count() const;
  void set_weights_(std::vector<float>::iterator& weights);
  // input: channels rows; condition: condition_size rows; the first num_frames columns are used.
  void Process(const Eigen::MatrixXf& input, const Eigen::MatrixXf& condition, int num_frames);
  // What this layer adds to the head accumulator (first num_frames columns).
  const Eigen::MatrixXf& GetHeadOutput() const { return _head_reads_z ? _z : _output_head; }
  const Eigen::MatrixXf& GetOutputNextLayer() const { return _output_next_layer; }

  Conv1D _conv;
  Conv1x1 _input_mixin;
  std::unique_ptr<Conv1x1> _layer1x1;
  std::unique_ptr<Conv1x1> _head1x1;
  Eigen::MatrixXf _z;
  Eigen::MatrixXf _output_next_layer;
  Eigen::MatrixXf _output_head;
  std::shared_ptr<activations::Activation> _activation;
  GatingMode _gating_mode;
  int _bottleneck;
  bool _head_reads_z;
  std::unique_ptr<gating_activations::GatingActivation> _gating_activation;
  std::unique_ptr<gating_activations::BlendingActivation> _blending_activation;
  std::unique_ptr<FiLM> _conv_pre_film;
  std::unique_ptr<FiLM> _conv_post_film;
  std::unique_ptr<FiLM> _input_mixin_pre_film;
  std::unique_ptr<FiLM> _input_mixin_post_film;
  std::unique_ptr<FiLM> _activation_pre_film;
  std::unique_ptr<FiLM> _activation_post_film;
  std::unique_ptr<FiLM> _layer1x1_post_film;
  std::unique_ptr<FiLM> _head1x1_post_film;

private:
  std::vector<FiLM*> present_films() const;
};

// A rechannel 1x1, a stack of layers whose head contributions are summed, and a head rechannel
// convolution over that sum.
class LayerArray
{
public:
  // Throws std::invalid_argument at the first layer whose shape cannot run.
  explicit LayerArray(const LayerArrayParams& params);

  void SetMaxBufferSize(int max_buffer_size);
  long weight_count() const;
  void set_weights_(std::vector<float>::iterator& weights);
  // layer_inputs: input_size rows. _head_inputs must hold the block's starting values (the model
  // sets them); on return _layer_outputs and GetHeadOutputs() hold this block's results.
  void ProcessInner(const Eigen::MatrixXf& layer_inputs, const Eigen::MatrixXf& condition, int num_frames);
  const Eigen::MatrixXf& GetHeadOutputs() const { return _head_rechannel.GetOutput(); }
  // Sum over the layers of (kernel size - 1) * dilation: how far back the stack reaches.
  long receptive_field() const;

  Conv1x1 _rechannel;
  std::vector<Layer> _layers;
  Eigen::MatrixXf _layer_outputs;
  Eigen::MatrixXf _head_inputs;
  Conv1D _head_rechannel;
  int _head_input_channels;
};
} // namespace nam::wavenet::detail
