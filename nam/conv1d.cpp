#include "nam/conv1d.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace nam
{
void Conv1D::set_size_(int in_channels, int out_channels, int kernel_size, bool do_bias, int dilation, int groups)
{
  // Checked before any change, so a refused shape leaves the previous one in place.
  if (groups < 1)
    throw std::runtime_error("numGroups (" + std::to_string(groups) + ") must be positive");
  if (in_channels % groups != 0)
    throw std::runtime_error("in_channels (" + std::to_string(in_channels) + ") must be divisible by numGroups ("
                             + std::to_string(groups) + ")");
  if (out_channels % groups != 0)
    throw std::runtime_error("out_channels (" + std::to_string(out_channels) + ") must be divisible by numGroups ("
                             + std::to_string(groups) + ")");
  if (in_channels < 0 || out_channels < 0 || kernel_size < 0 || dilation < 0)
    throw std::runtime_error("Conv1D: channel counts, kernel size and dilation must not be negative");

  _num_groups = groups;
  _dilation = dilation;
  _is_depthwise = in_channels == out_channels && in_channels == groups;
  if (_is_depthwise)
  {
    _channels = in_channels;
    _depthwise_weight.assign(static_cast<std::size_t>(kernel_size), Eigen::VectorXf::Zero(in_channels));
    _weight.clear();
  }
  else
  {
    _weight.assign(static_cast<std::size_t>(kernel_size), Eigen::MatrixXf::Zero(out_channels, in_channels));
    _depthwise_weight.clear();
    _channels = 0;
  }
  if (do_bias)
    _bias = Eigen::VectorXf::Zero(out_channels);
  else
    _bias.resize(0);
}

void Conv1D::set_weights_(std::vector<float>::iterator& weights)
{
  if (_is_depthwise)
  {
    for (int c = 0; c < _channels; ++c)
      for (auto& tap : _depthwise_weight)
        tap(c) = *(weights++);
  }
  else if (!_weight.empty())
  {
    const long group_out = _weight[0].rows() / _num_groups;
    const long group_in = _weight[0].cols() / _num_groups;
    for (long g = 0; g < _num_groups; ++g)
      for (long j = 0; j < group_out; ++j)
        for (long m = 0; m < group_in; ++m)
          for (auto& tap : _weight)
            tap(g * group_out + j, g * group_in + m) = *(weights++);
  }
  for (long r = 0; r < _bias.size(); ++r)
    _bias(r) = *(weights++);
}

void Conv1D::SetMaxBufferSize(int max_buffer_size)
{
  const long taps = get_kernel_size();
  _max_lookback = taps == 0 ? 0 : static_cast<long>(_dilation) * (taps - 1);
  _input_buffer = Eigen::MatrixXf::Zero(get_in_channels(), 2 * _max_lookback + max_buffer_size);
  _input_buffer_offset = _max_lookback;
  _output = Eigen::MatrixXf::Zero(get_out_channels(), max_buffer_size);
}

void Conv1D::Process(const Eigen::MatrixXf& input, int num_frames)
{
  const long n = std::min<long>(num_frames, _output.cols());
  if (n <= 0)
    return;

  const long lookback = _max_lookback;
  if (_input_buffer_offset + n > _input_buffer.cols())
  {
    // Keep only the frames that later taps still reach; whole columns are contiguous, and the
    // source lies after the destination.
    if (lookback > 0)
    {
      const float* source = _input_buffer.col(_input_buffer_offset - lookback).data();
      std::copy(source, source + lookback * _input_buffer.rows(), _input_buffer.data());
    }
    _input_buffer_offset = lookback;
  }

  const long position = _input_buffer_offset;
  _input_buffer.middleCols(position, n) = input.leftCols(n);
  auto output = _output.leftCols(n);
  output.setZero();

  const long taps = get_kernel_size();
  for (long k = 0; k < taps; ++k)
  {
    const long start = position + _dilation * (k + 1 - taps);
    const auto frames = _input_buffer.middleCols(start, n);
    if (_is_depthwise)
      output.array() += frames.array().colwise() * _depthwise_weight[static_cast<std::size_t>(k)].array();
    else
      output.noalias() += _weight[static_cast<std::size_t>(k)] * frames;
  }
  if (_bias.size() > 0)
    output.colwise() += _bias;

  _input_buffer_offset += n;
}
} // namespace nam
