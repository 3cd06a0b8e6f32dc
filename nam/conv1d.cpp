/*
 * Computes a causal dilated convolution over a stream of blocks and keeps its own input history.
 * Calls must come in order: set_size_ shapes zero weights and drops the buffers, set_weights_
 * fills the weights, and SetMaxBufferSize allocates a history of 2L + N columns, where L =
 * dilation * (kernel_size - 1). Process then appends each block after the retained history. When a
 * block would not fit, it first moves the last L frames to the front. It sums one product per tap,
 * starting from the bias.
 */
#include "nam/conv1d.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "nam/block_checks.h"
#include "nam/limits.h"
#include "nam/products.h"

namespace nam
{
void Conv1D::set_size_(int in_channels, int out_channels, int kernel_size, bool do_bias, int dilation, int groups)
{
  check_groups(in_channels, out_channels, groups);
  if (kernel_size < 0 || dilation < 0)
    throw std::runtime_error("Conv1D: kernel_size (" + std::to_string(kernel_size) + ") and dilation ("
                             + std::to_string(dilation) + ") must not be negative");

  // The weights and the history the next SetMaxBufferSize sizes from the lookback.
  limits::checked_elements("Conv1D: kernel_size x channels", kernel_size, std::int64_t{out_channels} * in_channels);
  // Checks the 2L x in_channels part of that history; kernel_size 0 gives no lookback.
  limits::checked_elements("Conv1D: dilation x kernel_size x channels", 2 * std::int64_t{dilation},
                           std::int64_t{std::max(kernel_size - 1, 0)} * in_channels);

  _num_groups = groups;
  _dilation = dilation;
  // The depthwise form keeps one weight per channel and tap as a vector, so each tap is an
  // elementwise product instead of a matrix product.
  _is_depthwise = in_channels == out_channels && in_channels == groups;
  if (_is_depthwise)
  {
    _channels = in_channels;
    _depthwise_weight.assign(kernel_size, Eigen::VectorXf::Zero(in_channels));
    _weight.clear();
  }
  else
  {
    // Zero marks the general form, whose channel counts are read from the weight matrices' shape.
    _channels = 0;
    _weight.assign(kernel_size, Eigen::MatrixXf::Zero(out_channels, in_channels));
    _depthwise_weight.clear();
  }
  _bias = do_bias ? Eigen::VectorXf::Zero(out_channels) : Eigen::VectorXf();
  // A new shape needs new buffers before the next block.
  _max_frames = 0;
  _input_buffer.resize(0, 0);
  _output.resize(0, 0);
}

int Conv1D::get_in_channels() const
{
  if (_is_depthwise)
    return _channels;
  return _weight.empty() ? 0 : static_cast<int>(_weight[0].cols());
}

int Conv1D::get_out_channels() const
{
  if (_is_depthwise)
    return _channels;
  return _weight.empty() ? 0 : static_cast<int>(_weight[0].rows());
}

long Conv1D::weight_count() const
{
  const long taps = get_kernel_size();
  // Each group connects out/groups outputs to in/groups inputs, so a tap holds out*in/groups
  // weights: out 8, in 8, groups 2, kernel 3 and a bias give 32*3 + 8 = 104.
  const long per_tap = _is_depthwise ? _channels : static_cast<long>(get_out_channels()) * get_in_channels() / _num_groups;
  return per_tap * taps + _bias.size();
}

void Conv1D::set_weights_(std::vector<float>::iterator& weights)
{
  const int taps = get_kernel_size();
  if (_is_depthwise)
  {
    for (int c = 0; c < _channels; ++c)
      for (int k = 0; k < taps; ++k)
        _depthwise_weight[k](c) = *weights++;
  }
  else
  {
    const int out_per_group = get_out_channels() / _num_groups;
    const int in_per_group = get_in_channels() / _num_groups;
    // Only the diagonal group blocks are written; the rest stay zero from set_size_, so the full
    // matrix product gives the grouped result.
    for (int g = 0; g < _num_groups; ++g)
      for (int j = 0; j < out_per_group; ++j)
        for (int m = 0; m < in_per_group; ++m)
          for (int k = 0; k < taps; ++k)
            _weight[k](g * out_per_group + j, g * in_per_group + m) = *weights++;
  }
  for (long r = 0; r < _bias.size(); ++r)
    _bias(r) = *weights++;
}

void Conv1D::SetMaxBufferSize(int max_buffer_size)
{
  const int taps = get_kernel_size();
  _max_lookback = taps > 0 ? static_cast<long>(_dilation) * (taps - 1) : 0;
  _max_frames = max_buffer_size;
  // The offset starts at L, so the first block's earliest taps read L zero columns, as after
  // silence.
  _input_buffer = Eigen::MatrixXf::Zero(get_in_channels(), 2 * _max_lookback + max_buffer_size);
  _input_buffer_offset = _max_lookback;
  _output = Eigen::MatrixXf::Zero(get_out_channels(), max_buffer_size);
}

void Conv1D::Process(const Eigen::MatrixXf& input, int num_frames)
{
  check_block("Conv1D", input.rows(), get_in_channels(), input.cols(), num_frames, _max_frames);
  if (num_frames == 0)
    return;
  const long n = num_frames;
  const long lookback = _max_lookback;
  if (_input_buffer_offset + n > _input_buffer.cols())
  {
    // With n <= N the offset is past 2L here, so source and destination do not overlap.
    _input_buffer.leftCols(lookback) = _input_buffer.middleCols(_input_buffer_offset - lookback, lookback);
    _input_buffer_offset = lookback;
  }
  const long p = _input_buffer_offset;
  _input_buffer.middleCols(p, n) = input.leftCols(n);

  // Starting from the bias saves a pass over the block; the products add onto it.
  auto out = _output.leftCols(n);
  if (_bias.size() > 0)
    out.colwise() = _bias;
  else
    out.setZero();
  const int taps = get_kernel_size();
  for (int k = 0; k < taps; ++k)
  {
    // Tap k reads dilation * (K - 1 - k) frames back: with dilation 4, K 3 and p 8, taps 0, 1 and
    // 2 start at columns 0, 4 and 8; the offset never drops below L, so start is never negative.
    const long start = p - static_cast<long>(_dilation) * (taps - 1 - k);
    if (_is_depthwise)
      out.array() += _input_buffer.middleCols(start, n).array().colwise() * _depthwise_weight[k].array();
    else
      products::multiply_add(products::const_view(_weight[k]), products::const_view(_input_buffer.middleCols(start, n)),
                             products::view(out));
  }
  // Advanced only after every tap has read, so the next block finds this one inside its lookback.
  _input_buffer_offset += n;
}
} // namespace nam
