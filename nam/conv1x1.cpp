/*
 * Applies a pointwise convolution. The constructor shapes zero weights, set_weights_ fills them
 * and SetMaxBufferSize sizes the output. process_ then writes the first num_frames columns of that
 * output from the input frames at the same times.
 */
#include "nam/conv1x1.h"

#include "nam/block_checks.h"
#include "nam/limits.h"
#include "nam/products.h"

namespace nam
{
Conv1x1::Conv1x1(int in_channels, int out_channels, bool bias, int groups)
{
  check_groups(in_channels, out_channels, groups);
  limits::checked_elements("Conv1x1: channels", out_channels, in_channels);
  _num_groups = groups;
  _do_bias = bias;
  _is_depthwise = in_channels == out_channels && in_channels == groups;
  if (_is_depthwise)
  {
    _channels = in_channels;
    _depthwise_weight = Eigen::VectorXf::Zero(in_channels);
  }
  else
    _weight = Eigen::MatrixXf::Zero(out_channels, in_channels);
  // Without a bias the vector stays empty, so weight_count and set_weights_ count and read no bias
  // values.
  if (bias)
    _bias = Eigen::VectorXf::Zero(out_channels);
}

long Conv1x1::weight_count() const
{
  const long weights =
    _is_depthwise ? _channels : static_cast<long>(get_out_channels()) * get_in_channels() / _num_groups;
  return weights + _bias.size();
}

void Conv1x1::set_weights_(std::vector<float>::iterator& weights)
{
  if (_is_depthwise)
  {
    for (int c = 0; c < _channels; ++c)
      _depthwise_weight(c) = *weights++;
  }
  else
  {
    const int out_per_group = get_out_channels() / _num_groups;
    const int in_per_group = get_in_channels() / _num_groups;
    // Only the diagonal group blocks are filled; off-group entries stay zero, so one full matrix
    // product gives the grouped result.
    for (int g = 0; g < _num_groups; ++g)
      for (int j = 0; j < out_per_group; ++j)
        for (int m = 0; m < in_per_group; ++m)
          _weight(g * out_per_group + j, g * in_per_group + m) = *weights++;
  }
  for (long r = 0; r < _bias.size(); ++r)
    _bias(r) = *weights++;
}

void Conv1x1::process_(const Eigen::Ref<const Eigen::MatrixXf, 0, Eigen::OuterStride<>>& input, int num_frames)
{
  check_block("Conv1x1", input.rows(), get_in_channels(), input.cols(), num_frames, _max_frames);
  auto out = _output.leftCols(num_frames);
  if (_is_depthwise)
  {
    // In the depthwise form each row is scaled by its own channel's weight, and the bias is added
    // afterwards.
    out.array() = input.leftCols(num_frames).array().colwise() * _depthwise_weight.array();
    if (_do_bias)
      out.colwise() += _bias;
  }
  else if (_do_bias)
  {
    // The product adds onto the bias: one pass over the block fewer than adding it after.
    out.colwise() = _bias;
    products::multiply_add(products::const_view(_weight), products::const_view(input.leftCols(num_frames)),
                           products::view(out));
  }
  else
    products::multiply(products::const_view(_weight), products::const_view(input.leftCols(num_frames)),
                       products::view(out));
}
} // namespace nam
