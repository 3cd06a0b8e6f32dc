#include "nam/wavenet/a2_kernels.h"

#ifdef NAM_A2_X86_KERNELS

#include <cstring>

#include <immintrin.h>

// Compiled for baseline x86-64; the model calls these only where the CPU has AVX-512F.
//
// A 16-lane register holds one frame's 8 outputs as pairs of lanes: lanes 2o and 2o + 1 collect
// output o's products with input channels 2p and 2p + 1. One 64-bit broadcast then carries both
// inputs of a pair, so each FMA does 16 useful products; pairs are summed per frame, two at a time.
#define NAM_AVX512 __attribute__((target("avx512f,avx2,fma")))

namespace nam::wavenet::a2_fast
{
namespace
{
constexpr int M = 8;
// Sixteen independent chains and the four weight pairs of a tap fit in the 32 registers.
constexpr int kChunk = 16;
constexpr int kSmallChunk = 4;
// The masked forms with every lane set: GCC 12 warns about the unmasked forms' undefined source.
constexpr __mmask16 kAllLanes = 0xffff;

// Columns 2p and 2p + 1 of a column-major matrix, interleaved: lane 2o + q = row o, column 2p + q.
NAM_AVX512 inline __m512 column_pair(const float* matrix, int p)
{
  const __m512i interleave = _mm512_setr_epi32(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  return _mm512_maskz_permutexvar_ps(kAllLanes, interleave, _mm512_loadu_ps(matrix + 2 * p * M));
}

// Channels 2p and 2p + 1 of a frame in every lane pair.
NAM_AVX512 inline __m512 channel_pair(const float* frame, int p)
{
  double both;
  std::memcpy(&both, frame + 2 * p, sizeof both);
  return _mm512_castpd_ps(_mm512_set1_pd(both));
}

template <int F>
NAM_AVX512 inline void accumulate_product(__m512 (&acc)[F], const float* matrix, const float* frames)
{
  for (int p = 0; p < M / 2; ++p)
  {
    const __m512 columns = column_pair(matrix, p);
    for (int f = 0; f < F; ++f)
      acc[f] = _mm512_fmadd_ps(columns, channel_pair(frames + f * M, p), acc[f]);
  }
}

// Sums the lane pairs of two frames' accumulators at once: the result is frame a's eight outputs,
// then frame b's, the frame-major layout of two consecutive frames. Two frames per reduction
// halve the shuffles, and everything after it works on two frames per register.
NAM_AVX512 inline __m512 sum_pairs(__m512 a, __m512 b)
{
  const __m512 evens = _mm512_maskz_shuffle_ps(kAllLanes, a, b, _MM_SHUFFLE(2, 0, 2, 0));
  const __m512 odds = _mm512_maskz_shuffle_ps(kAllLanes, a, b, _MM_SHUFFLE(3, 1, 3, 1));
  // Each 128-bit lane L now holds a's outputs 2L and 2L + 1, then b's.
  const __m512i frame_major = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
  return _mm512_maskz_permutexvar_ps(kAllLanes, frame_major, _mm512_add_ps(evens, odds));
}

// An M-value vector in both halves, to meet two frames at once.
NAM_AVX512 inline __m512 both_frames(const float* vector)
{
  const __m512 v = _mm512_maskz_loadu_ps(0xff, vector);
  return _mm512_maskz_shuffle_f32x4(kAllLanes, v, v, _MM_SHUFFLE(1, 0, 1, 0));
}

// Frames t0 .. t0 + F - 1: the dilated convolution, bias, mixin and LeakyReLU, and the head sum.
template <int F>
NAM_AVX512 inline void layer_frames(const LayerStep<M>& step, int t0)
{
  __m512 acc[F];
#pragma GCC unroll 16
  for (int f = 0; f < F; ++f)
    acc[f] = _mm512_setzero_ps();
  for (int k = 0; k < step.kernel_size; ++k)
    accumulate_product<F>(acc, step.conv_weight + k * M * M, step.taps[k] + t0 * M);

  const __m512 bias = both_frames(step.conv_bias);
  const __m512 mixin = both_frames(step.mixin_weight);
  const __m512 slope = _mm512_set1_ps(0.01f);
  float* activation = step.activation + t0 * M;
  float* head_sum = step.head_sum + t0 * M;
#pragma GCC unroll 16
  for (int f = 0; f < F; f += 2)
  {
    // An odd F ends on a lone frame: its partner is itself and only its half is stored.
    const bool pair = f + 1 < F;
    const __mmask16 lanes = pair ? 0xffff : 0x00ff;
    const __m512 input = _mm512_mask_blend_ps(0xff00, _mm512_set1_ps(step.input[t0 + f]),
                                              _mm512_set1_ps(step.input[t0 + f + (pair ? 1 : 0)]));
    const __m512 z = _mm512_add_ps(sum_pairs(acc[f], acc[pair ? f + 1 : f]), _mm512_fmadd_ps(mixin, input, bias));
    const __m512 a = _mm512_maskz_max_ps(kAllLanes, z, _mm512_mul_ps(z, slope));
    _mm512_mask_storeu_ps(activation + f * M, lanes, a);
    _mm512_mask_storeu_ps(head_sum + f * M, lanes, _mm512_add_ps(_mm512_maskz_loadu_ps(lanes, head_sum + f * M), a));
  }
}

// The 1x1 of frames t0 .. t0 + F - 1 into the residual. A pass of its own: reading activations
// stored moments before by the same chunk measured slower.
template <int F>
NAM_AVX512 inline void residual_frames(const LayerStep<M>& step, int t0)
{
  __m512 acc[F];
  const float* activation = step.activation + t0 * M;
#pragma GCC unroll 16
  for (int f = 0; f < F; ++f)
    acc[f] = _mm512_setzero_ps();
  accumulate_product<F>(acc, step.layer1x1_weight, activation);

  const __m512 residual_bias = both_frames(step.layer1x1_bias);
  const float* residual_in = step.residual_in + t0 * M;
  float* residual_out = step.residual_out + t0 * M;
#pragma GCC unroll 16
  for (int f = 0; f < F; f += 2)
  {
    const bool pair = f + 1 < F;
    const __mmask16 lanes = pair ? 0xffff : 0x00ff;
    const __m512 update = _mm512_add_ps(sum_pairs(acc[f], acc[pair ? f + 1 : f]), residual_bias);
    _mm512_mask_storeu_ps(residual_out + f * M, lanes,
                          _mm512_add_ps(_mm512_maskz_loadu_ps(lanes, residual_in + f * M), update));
  }
}

template <void (*Full)(const LayerStep<M>&, int), void (*Small)(const LayerStep<M>&, int),
          void (*Single)(const LayerStep<M>&, int)>
NAM_AVX512 inline void over_block(const LayerStep<M>& step)
{
  int t = 0;
  for (; t + kChunk <= step.frames; t += kChunk)
    Full(step, t);
  for (; t + kSmallChunk <= step.frames; t += kSmallChunk)
    Small(step, t);
  for (; t < step.frames; ++t)
    Single(step, t);
}
} // namespace

NAM_AVX512 void run_layer_avx512(const LayerStep<M>& step)
{
  over_block<layer_frames<kChunk>, layer_frames<kSmallChunk>, layer_frames<1>>(step);
  over_block<residual_frames<kChunk>, residual_frames<kSmallChunk>, residual_frames<1>>(step);
}
} // namespace nam::wavenet::a2_fast

#endif
