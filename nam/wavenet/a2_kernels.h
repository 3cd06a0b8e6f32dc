#pragma once

#include "nam/wavenet/a2_shape.h"

namespace nam::wavenet::a2_fast
{
constexpr int largest_kernel_size()
{
  int largest = 0;
  for (const int size : kKernelSizes)
    largest = size > largest ? size : largest;
  return largest;
}
constexpr int kMaxKernelSize = largest_kernel_size();
constexpr int kHeadTaps = 16;

// One dilated layer over one block of frame-major frames (frame f's channel c at f * M + c).
// Tap k reads `frames` consecutive frames starting at taps[k]; tap 0 is the oldest.
template <int M>
struct LayerStep
{
  const float* taps[kMaxKernelSize];
  int kernel_size;
  const float* conv_weight; // kernel_size column-major M x M matrices, tap 0 first
  const float* conv_bias;
  const float* mixin_weight;
  const float* layer1x1_weight; // column-major M x M
  const float* layer1x1_bias;
  const float* input;       // the block's input samples: every layer's conditioning signal
  const float* residual_in; // this layer's input
  float* residual_out;      // the next layer's input; does not overlap residual_in
  float* head_sum;          // the activations are added here
  float* activation;        // scratch: this layer's activations
  int frames;
};

// The 16-tap head over one block: taps[l] reads `frames` consecutive frames, tap 0 the oldest.
template <int M>
struct HeadStep
{
  const float* taps[kHeadTaps];
  const float* weight; // tap-major: tap l, channel c at l * M + c
  float bias;
  float scale;
  float* output; // one sample per frame
  int frames;
};

// Which implementation computes the layers and the head. Hand-written kernels exist for the
// 8-channel model only; a model takes the fastest one its CPU runs.
enum class Kernel
{
  portable, // Eigen's fixed-size products over the mapped blocks; any CPU
  avx2,     // AVX2/FMA, one frame per register
  avx512,   // AVX-512F, two input channels of one frame per register pair of lanes
};

bool kernel_supported(Kernel kernel);
Kernel fastest_kernel(int channels);

template <int M>
void run_layer_portable(const LayerStep<M>& step);
template <int M>
void run_head_portable(const HeadStep<M>& step);

#if defined(__x86_64__) || defined(__i386__)
#define NAM_A2_X86_KERNELS 1
// Call only where kernel_supported says the CPU has the instructions.
void run_layer_avx2(const LayerStep<8>& step);
void run_head_avx2(const HeadStep<8>& step);
void run_layer_avx512(const LayerStep<8>& step);
#endif
} // namespace nam::wavenet::a2_fast
