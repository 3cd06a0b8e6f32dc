#include "nam/wavenet/a2_kernels.h"

#ifdef NAM_A2_X86_KERNELS

#include <cstring>

#include <immintrin.h>

// Compiled for baseline x86-64; the model calls these only where the CPU has AVX-512F.
//
// A 16-lane register holds one frame's 8 outputs as pairs of lanes: lanes 2o and 2o + 1 collect
// output o's products with input channels 2p and 2p + 1. One 64-bit broadcast then carries both
// inputs of a pair, so each FMA does 16 useful products, and the pairs are summed once per frame.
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

NAM_AVX512 inline __m256 sum_pairs(__m512 acc)
{
  const __m512i odd_to_even = _mm512_maskz_srli_epi64(0xff, _mm512_castps_si512(acc), 32);
  const __m512 summed = _mm512_add_ps(acc, _mm512_castsi512_ps(odd_to_even));
  const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  const __m512 gathered = _mm512_maskz_permutexvar_ps(kAllLanes, evens, summed);
  return _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xf, _mm512_castps_pd(gathered), 0));
}

template <int F>
NAM_AVX512 inline void layer_frames(const LayerStep<M>& step, int t0)
{
  __m512 acc[F];
  for (int f = 0; f < F; ++f)
    acc[f] = _mm512_setzero_ps();
  for (int k = 0; k < step.kernel_size; ++k)
    accumulate_product<F>(acc, step.conv_weight + k * M * M, step.taps[k] + t0 * M);

  const __m256 bias = _mm256_loadu_ps(step.conv_bias);
  const __m256 mixin = _mm256_loadu_ps(step.mixin_weight);
  const __m256 slope = _mm256_set1_ps(0.01f);
  float* activation = step.activation + t0 * M;
  float* head_sum = step.head_sum + t0 * M;
  for (int f = 0; f < F; ++f)
  {
    const __m256 z = _mm256_add_ps(sum_pairs(acc[f]), _mm256_fmadd_ps(mixin, _mm256_set1_ps(step.input[t0 + f]), bias));
    const __m256 a = _mm256_max_ps(z, _mm256_mul_ps(z, slope));
    _mm256_storeu_ps(activation + f * M, a);
    _mm256_storeu_ps(head_sum + f * M, _mm256_add_ps(_mm256_loadu_ps(head_sum + f * M), a));
  }
}

template <int F>
NAM_AVX512 inline void residual_frames(const LayerStep<M>& step, int t0)
{
  __m512 acc[F];
  for (int f = 0; f < F; ++f)
    acc[f] = _mm512_setzero_ps();
  accumulate_product<F>(acc, step.layer1x1_weight, step.activation + t0 * M);

  const __m256 bias = _mm256_loadu_ps(step.layer1x1_bias);
  float* residual = step.residual + t0 * M;
  for (int f = 0; f < F; ++f)
    _mm256_storeu_ps(residual + f * M,
                     _mm256_add_ps(_mm256_loadu_ps(residual + f * M), _mm256_add_ps(sum_pairs(acc[f]), bias)));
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
