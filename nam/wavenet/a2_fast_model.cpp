#include "nam/wavenet/a2_fast_model.h"

#include <algorithm>

#include "nam/wavenet/a2_kernels.h"

namespace nam::wavenet::a2_fast
{
namespace
{
constexpr int kHeadSpan = kHeadTaps - 1;

int power_of_two_at_least(int frames)
{
  int size = 1;
  while (size < frames)
    size *= 2;
  return size;
}

// A block goes to frames write_pos .. write_pos + n - 1 of the ring read as one run of
// ring_size + N frames, so it is written without splitting; the part past ring_size then belongs at
// the front, and the part below `mirrored` in the tail. Only those parts are copied.
template <int M>
float* block_start(std::vector<float>& ring, int write_pos)
{
  return ring.data() + write_pos * M;
}

template <int M>
void settle_block(std::vector<float>& ring, int ring_size, int mirrored, int& write_pos, int n)
{
  float* base = ring.data();
  const int end = write_pos + n;
  if (end > ring_size)
    std::copy_n(base + ring_size * M, (end - ring_size) * M, base);
  if (write_pos < mirrored)
    std::copy_n(base + write_pos * M, (std::min(end, mirrored) - write_pos) * M, base + (ring_size + write_pos) * M);
  write_pos = end & (ring_size - 1);
}

template <int M>
void write_block(std::vector<float>& ring, int ring_size, int mirrored, int& write_pos, const float* frames, int n)
{
  std::copy_n(frames, n * M, block_start<M>(ring, write_pos));
  settle_block<M>(ring, ring_size, mirrored, write_pos, n);
}

template <int M>
void run_layer(const LayerStep<M>& step, [[maybe_unused]] Kernel kernel)
{
#ifdef NAM_A2_X86_KERNELS
  if constexpr (M == 8)
  {
    if (kernel == Kernel::avx512)
      return run_layer_avx512(step);
    if (kernel == Kernel::avx2)
      return run_layer_avx2(step);
  }
#endif
  run_layer_portable<M>(step);
}

template <int M>
void run_head(const HeadStep<M>& step, [[maybe_unused]] Kernel kernel)
{
#ifdef NAM_A2_X86_KERNELS
  if constexpr (M == 8)
    if (kernel != Kernel::portable)
      return run_head_avx2(step);
#endif
  run_head_portable<M>(step);
}

template <int M>
void point_at_weights(LayerStep<M>& step, const typename A2FastModel<M>::Layer& layer)
{
  step.kernel_size = layer.kernel_size;
  step.conv_weight = layer.conv_weight.data();
  step.conv_bias = layer.conv_bias.data();
  step.mixin_weight = layer.mixin_weight.data();
  step.layer1x1_weight = layer.layer1x1_weight.data();
  step.layer1x1_bias = layer.layer1x1_bias.data();
}

// Start of tap k's run of n frames, with write_pos already past the block just written.
template <int M>
const float* tap_run(const std::vector<float>& ring, int ring_mask, int write_pos, int n, int back)
{
  return ring.data() + ((write_pos - n - back) & ring_mask) * M;
}
} // namespace

template <int M>
A2FastModel<M>::A2FastModel(double expected_sample_rate)
: nam::DSP(1, 1, expected_sample_rate)
, _kernel(fastest_kernel(M))
{
  int spans = 0;
  for (int i = 0; i < kLayerCount; ++i)
  {
    Layer& layer = _layers[i];
    layer.kernel_size = kKernelSizes[i];
    layer.dilation = kDilations[i];
    layer.span = (layer.kernel_size - 1) * layer.dilation;
    layer.conv_weight.assign(static_cast<std::size_t>(layer.kernel_size) * M * M, 0.0f);
    spans += layer.span;
  }
  _prewarm_samples = spans + kHeadSpan;
}

template <int M>
bool A2FastModel<M>::use_kernel_(Kernel kernel)
{
  if (!kernel_supported(kernel) || (M != 8 && kernel != Kernel::portable))
    return false;
  _kernel = kernel;
  return true;
}

template <int M>
void A2FastModel<M>::SetMaxBufferSize(int maxBufferSize)
{
  nam::DSP::SetMaxBufferSize(maxBufferSize);
  const int n = std::max(maxBufferSize, 0);
  _residual.assign(static_cast<std::size_t>(n) * M, 0.0f);
  _head_sum.assign(static_cast<std::size_t>(n) * M, 0.0f);
  _layer_out.assign(static_cast<std::size_t>(n) * M, 0.0f);
  _input_f.assign(n, 0.0f);
  _output_f.assign(n, 0.0f);

  // Starting at the span puts the first block right after as many zero frames as its taps reach
  // back, so no read of that block wraps.
  for (Layer& layer : _layers)
  {
    layer.ring_size = power_of_two_at_least(n + layer.span);
    layer.ring_mask = layer.ring_size - 1;
    layer.ring.assign(static_cast<std::size_t>(n + layer.ring_size) * M, 0.0f);
    layer.write_pos = layer.span;
  }
  _head_ring_size = power_of_two_at_least(n + kHeadSpan);
  _head_ring_mask = _head_ring_size - 1;
  _head_ring.assign(static_cast<std::size_t>(n + _head_ring_size) * M, 0.0f);
  _head_write_pos = kHeadSpan;
}

// Silence drives each layer to a constant: once all its taps read its settled input it puts out
// one value for ever, and the head's ring fills with one sum. Running each layer once over a block
// of its settled input leaves the state that GetPrewarmSamples() frames of silence leave, bit for
// bit (the same kernel on the same values), for the cost of one block instead of thirteen.
template <int M>
void A2FastModel<M>::prewarm()
{
  if (_max_buffer_size < 1) // silence through process would grow a negative size to one frame
    SetMaxBufferSize(_max_buffer_size == 0 ? 4096 : 1);
  const int n = _max_buffer_size;
  std::fill_n(_input_f.begin(), n, 0.0f);
  std::fill_n(_head_sum.begin(), n * M, 0.0f);

  std::array<float, M> settled;
  for (int c = 0; c < M; ++c)
    settled[c] = _rechannel_weight[c] * 0.0f; // as process writes a silent sample
  auto fill = [](std::vector<float>& ring, const std::array<float, M>& frame) {
    for (std::size_t f = 0; f < ring.size(); f += M)
      std::copy(frame.begin(), frame.end(), ring.begin() + static_cast<std::ptrdiff_t>(f));
  };
  auto last_frame = [n](const std::vector<float>& frames) {
    std::array<float, M> frame;
    std::copy_n(frames.begin() + static_cast<std::ptrdiff_t>(n - 1) * M, M, frame.begin());
    return frame;
  };

  LayerStep<M> step{};
  step.input = _input_f.data();
  step.head_sum = _head_sum.data();
  step.activation = _layer_out.data();
  step.frames = n;
  for (Layer& layer : _layers)
  {
    fill(layer.ring, settled);
    for (int k = 0; k < layer.kernel_size; ++k)
      step.taps[k] = layer.ring.data();
    step.residual_in = layer.ring.data();
    step.residual_out = _residual.data();
    point_at_weights(step, layer);
    run_layer<M>(step, _kernel);
    settled = last_frame(_residual);
  }
  fill(_head_ring, last_frame(_head_sum));
}

template <int M>
void A2FastModel<M>::process(double** input, double** output, int num_frames)
{
  if (num_frames <= 0)
    return;
  if (num_frames > _max_buffer_size)
    SetMaxBufferSize(num_frames);
  const int n = num_frames;
  const int mirrored = _max_buffer_size;

  // Every input sample is read before any output is written: the two may be one buffer. Each
  // layer's input goes straight into its ring: the first layer's from here, the others' from the
  // layer before; the last layer's output stays in _residual.
  float* first = block_start<M>(_layers[0].ring, _layers[0].write_pos);
  for (int t = 0; t < n; ++t)
  {
    const float u = static_cast<float>(input[0][t]);
    _input_f[t] = u;
    for (int c = 0; c < M; ++c)
      first[t * M + c] = _rechannel_weight[c] * u;
  }
  std::fill_n(_head_sum.begin(), n * M, 0.0f);

  LayerStep<M> step{};
  step.input = _input_f.data();
  step.head_sum = _head_sum.data();
  step.activation = _layer_out.data();
  step.frames = n;
  for (int i = 0; i < kLayerCount; ++i)
  {
    Layer& layer = _layers[i];
    settle_block<M>(layer.ring, layer.ring_size, mirrored, layer.write_pos, n);
    for (int k = 0; k < layer.kernel_size; ++k)
      step.taps[k] = tap_run<M>(layer.ring, layer.ring_mask, layer.write_pos, n, (layer.kernel_size - 1 - k) * layer.dilation);
    step.residual_in = step.taps[layer.kernel_size - 1];
    step.residual_out = i + 1 < kLayerCount ? block_start<M>(_layers[i + 1].ring, _layers[i + 1].write_pos)
                                            : _residual.data();
    point_at_weights(step, layer);
    run_layer<M>(step, _kernel);
  }

  write_block<M>(_head_ring, _head_ring_size, mirrored, _head_write_pos, _head_sum.data(), n);
  HeadStep<M> head{};
  for (int l = 0; l < kHeadTaps; ++l)
    head.taps[l] = tap_run<M>(_head_ring, _head_ring_mask, _head_write_pos, n, kHeadSpan - l);
  head.weight = _head_weight.data();
  head.bias = _head_bias;
  head.scale = _head_scale;
  head.output = _output_f.data();
  head.frames = n;
  run_head<M>(head, _kernel);

  for (int t = 0; t < n; ++t)
    output[0][t] = static_cast<double>(_output_f[t]);
}

template class A2FastModel<3>;
template class A2FastModel<8>;
} // namespace nam::wavenet::a2_fast
