#pragma once

#include <vector>

#include <Eigen/Dense>

namespace nam
{
// Pointwise convolution: each output frame is a linear map of the input frame at the same time,
// plus an optional bias. No history.
class Conv1x1
{
public:
  // Groups must divide both channel counts; in == out == groups is the depthwise form. Weights
  // and bias start at zero.
  Conv1x1(int in_channels, int out_channels, bool bias, int groups);

  // Reads weight_count() values: per group, output channel, then input channel; then the bias.
  void set_weights_(std::vector<float>::iterator& weights);
  void SetMaxBufferSize(int max_buffer_size)
  {
    _output.resize(get_out_channels(), max_buffer_size);
    _max_frames = max_buffer_size;
  }
  // Writes num_frames output frames. The input may be a block of a larger matrix; blocks longer
  // than the last SetMaxBufferSize and inputs of the wrong height are refused.
  void process_(const Eigen::Ref<const Eigen::MatrixXf, 0, Eigen::OuterStride<>>& input, int num_frames);

  int get_in_channels() const { return _is_depthwise ? _channels : static_cast<int>(_weight.cols()); }
  int get_out_channels() const { return _is_depthwise ? _channels : static_cast<int>(_weight.rows()); }
  long weight_count() const;
  const Eigen::MatrixXf& GetOutput() const { return _output; }
  Eigen::MatrixXf& GetOutput() { return _output; }

private:
  Eigen::MatrixXf _weight;
  Eigen::VectorXf _depthwise_weight;
  bool _is_depthwise = false;
  int _channels = 0;
  Eigen::VectorXf _bias;
  int _num_groups = 1;
  Eigen::MatrixXf _output;
  bool _do_bias = false;
  int _max_frames = 0;
};
} // namespace nam
