#pragma once

#include <vector>

#include <Eigen/Dense>

namespace nam
{
// Causal dilated convolution over a stream of frames (channels as rows, frames as columns). It
// keeps its own input history, so callers hand it one block at a time. Tap K - 1 multiplies the
// current frame and tap 0 the frame dilation * (K - 1) back. When in, out and group counts are all
// equal each channel has its own scalar taps (the depthwise form).
class Conv1D
{
public:
  void set_size_(int in_channels, int out_channels, int kernel_size, bool do_bias, int dilation, int groups);
  // Reads this convolution's weights and advances the shared iterator; the caller checks the count.
  void set_weights_(std::vector<float>::iterator& weights);
  // Sizes and clears the history and the output for blocks of up to max_buffer_size frames.
  void SetMaxBufferSize(int max_buffer_size);
  // Convolves the first num_frames columns of input into the first num_frames columns of the
  // output. A block longer than the prepared size is cut to it: nothing is written past the buffers.
  void Process(const Eigen::MatrixXf& input, int num_frames);

  long get_in_channels() const
  {
    return _is_depthwise ? _channels : (_weight.empty() ? 0 : _weight[0].cols());
  }
  long get_out_channels() const
  {
    return _is_depthwise ? _channels : (_weight.empty() ? 0 : _weight[0].rows());
  }
  long get_kernel_size() const
  {
    return static_cast<long>(_is_depthwise ? _depthwise_weight.size() : _weight.size());
  }
  int get_dilation() const { return _dilation; }
  const Eigen::MatrixXf& GetOutput() const { return _output; }

  std::vector<Eigen::MatrixXf> _weight;
  std::vector<Eigen::VectorXf> _depthwise_weight;
  bool _is_depthwise = false;
  int _channels = 0;
  Eigen::VectorXf _bias;
  int _dilation = 0;
  int _num_groups = 0;
  Eigen::MatrixXf _input_buffer;
  long _input_buffer_offset = 0;
  long _max_lookback = 0;
  Eigen::MatrixXf _output;
};
} // namespace nam
