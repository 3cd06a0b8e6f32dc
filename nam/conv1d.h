#pragma once

#include <vector>

#include <Eigen/Dense>

namespace nam
{
// Causal dilated convolution over a stream of frames (rows: channels, columns: frames). It keeps
// its own input history, so callers hand it one block at a time. Tap K - 1 multiplies the current
// frame, tap 0 the frame dilation * (K - 1) back.
class Conv1D
{
public:
  // Shapes the convolution with zero weights. Channels, kernel size and dilation must not be
  // negative; groups must divide both channel counts. In == out == groups is the depthwise form.
  void set_size_(int in_channels, int out_channels, int kernel_size, bool do_bias, int dilation, int groups);
  // Reads weight_count() values: per group, output channel, input channel, then tap; then the bias.
  void set_weights_(std::vector<float>::iterator& weights);
  // Sizes for blocks of up to max_buffer_size frames and clears the history.
  void SetMaxBufferSize(int max_buffer_size);
  // Appends the first num_frames columns of input to the history and writes as many output frames.
  // Refuses blocks longer than the last SetMaxBufferSize and inputs of the wrong height.
  void Process(const Eigen::MatrixXf& input, int num_frames);

  int get_in_channels() const;
  int get_out_channels() const;
  int get_kernel_size() const
  {
    return static_cast<int>(_is_depthwise ? _depthwise_weight.size() : _weight.size());
  }
  int get_dilation() const { return _dilation; }
  long weight_count() const;
  const Eigen::MatrixXf& GetOutput() const { return _output; }
  Eigen::MatrixXf& GetOutput() { return _output; }

private:
  std::vector<Eigen::MatrixXf> _weight;
  std::vector<Eigen::VectorXf> _depthwise_weight;
  bool _is_depthwise = false;
  int _channels = 0;
  Eigen::VectorXf _bias;
  int _dilation = 1;
  int _num_groups = 1;
  // 2L + N columns: a block of N always fits after the L frames that later taps still read.
  Eigen::MatrixXf _input_buffer;
  long _input_buffer_offset = 0;
  long _max_lookback = 0;
  Eigen::MatrixXf _output;
  int _max_frames = 0;
};
} // namespace nam
