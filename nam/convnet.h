#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include "nam/activations.h"
#include "nam/conv1d.h"
#include "nam/dsp.h"
#include "nam/registry.h"

namespace nam
{
namespace convnet
{
// A kernel-2 dilated convolution, an optional batch normalisation folded into a scale and an
// offset per channel, and an activation.
class ConvNetBlock
{
public:
  // How many weights set_weights_ reads for this shape.
  static std::int64_t weight_count(int in_channels, int out_channels, bool batchnorm, int groups);

  void set_weights_(int in_channels, int out_channels, int dilation, bool batchnorm,
                    const activations::ActivationConfig& activation, int groups,
                    std::vector<float>::iterator& weights);
  void SetMaxBufferSize(int max_buffer_size);
  // Writes the block's output for the first num_frames columns of input to _block_out.
  void process_(const Eigen::MatrixXf& input, int num_frames);
  long get_out_channels() const { return _conv.get_out_channels(); }

  Conv1D _conv;
  Eigen::VectorXf _bn_scale;
  Eigen::VectorXf _bn_loc;
  bool _batchnorm = false;
  std::shared_ptr<activations::Activation> _activation;
  Eigen::MatrixXf _block_out;
};

struct _Head
{
  Eigen::MatrixXf weight;
  Eigen::VectorXf bias;
};

struct ConvNetConfig;

// A chain of blocks and a pointwise head. The convolutions keep their own past input; the buffered
// base supplies each block of input as floats.
class ConvNet : public Buffer
{
public:
  // Refuses a weight list of any other length than the configuration needs, without reading past it.
  ConvNet(const ConvNetConfig& config, std::vector<float>& weights, double expected_sample_rate);

  // Blocks longer than the prepared size are run in pieces of that size; an unprepared model
  // writes silence.
  void process(double** input, double** output, int num_frames) override;
  int GetPrewarmSamples() override { return _prewarm_samples; }
  // Clears every convolution's history: the model restarts from silence.
  void SetMaxBufferSize(int maxBufferSize) override;
  void _update_buffers_(double** input, int num_frames) override;

  std::vector<ConvNetBlock> _blocks;
  // The last block's output, laid out like the input history; only the current call's columns are read.
  std::vector<Eigen::MatrixXf> _block_vals;
  Eigen::MatrixXf _head_out;
  _Head _head;
  int _prewarm_samples;

private:
  void process_piece(double** input, double** output, int num_frames);

  // The current piece's input frames, channels as rows.
  Eigen::MatrixXf _block_input;
  std::vector<double*> _piece_inputs;
  std::vector<double*> _piece_outputs;
};

struct ConvNetConfig : public ModelConfig
{
  int channels = 0;
  std::vector<int> dilations;
  bool batchnorm = false;
  activations::ActivationConfig activation{};
  int groups = 1;
  int in_channels = 1;
  int out_channels = 1;

  std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) override;
};

// The parser registered under "ConvNet".
std::unique_ptr<ModelConfig> create_config(const nlohmann::json& config, double expected_sample_rate);
} // namespace convnet
} // namespace nam
