/*
 * Builds the post-stack head as a chain of convolutions, each preceded by its own activation, and
 * runs a block through it. set_weights_ draws each convolution's weights from the shared iterator
 * in chain order, and SetMaxBufferSize must size them before Process.
 */
#include "nam/wavenet/head.h"

#include <stdexcept>

namespace nam::wavenet::detail
{
Head::Head(const HeadParams& params)
: _in_channels(params.in_channels)
, _out_channels(params.out_channels)
{
  if (params.kernel_sizes.empty())
    throw std::runtime_error("WaveNet Head: kernel_sizes must be non-empty");
  int in_channels = params.in_channels;
  for (std::size_t i = 0; i < params.kernel_sizes.size(); ++i)
  {
    const int kernel_size = params.kernel_sizes[i];
    if (kernel_size < 1)
      throw std::runtime_error("WaveNet Head: kernel_sizes entries must be >= 1");
    auto activation = activations::Activation::get_activation(params.activation_config);
    if (!activation)
      throw std::runtime_error("WaveNet Head: unsupported activation for post-stack head");
    _activations.push_back(std::move(activation));
    // Only the last convolution narrows to out_channels; the others produce channels rows.
    // Example: in 8, channels 16, out 1 and kernels {3, 1} give 8→16 with 3 taps, then 16→1 with 1
    // tap.
    const int out_channels = i + 1 == params.kernel_sizes.size() ? params.out_channels : params.channels;
    Conv1D conv;
    conv.set_size_(in_channels, out_channels, kernel_size, true, 1, 1);
    _convs.push_back(std::move(conv));
    in_channels = out_channels;
  }
}

void Head::SetMaxBufferSize(int max_buffer_size)
{
  for (Conv1D& conv : _convs)
    conv.SetMaxBufferSize(max_buffer_size);
}

long Head::weight_count() const
{
  long count = 0;
  for (const Conv1D& conv : _convs)
    count += conv.weight_count();
  return count;
}

void Head::set_weights_(std::vector<float>::iterator& weights)
{
  for (Conv1D& conv : _convs)
    conv.set_weights_(weights);
}

int Head::receptive_field() const
{
  int span = 0;
  for (const Conv1D& conv : _convs)
    span += conv.get_kernel_size() - 1;
  return span;
}

void Head::Process(Eigen::MatrixXf& input, int num_frames)
{
  Eigen::MatrixXf* stage = &input;
  for (std::size_t k = 0; k < _convs.size(); ++k)
  {
    // The activation runs in place on the stage, so the caller's input matrix and each
    // intermediate convolution output are overwritten.
    _activations[k]->apply(stage->leftCols(num_frames));
    _convs[k].Process(*stage, num_frames);
    stage = &_convs[k].GetOutput();
  }
}
} // namespace nam::wavenet::detail
