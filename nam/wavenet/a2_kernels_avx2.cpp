#include "nam/wavenet/a2_kernels.h"

#ifdef NAM_A2_X86_KERNELS

#include <immintrin.h>

// Compiled for baseline x86-64: only these functions use AVX2/FMA, and the model calls them only
// where the CPU has them. Frames are 8 channels, so one frame is one register.
#define NAM_AVX2 __attribute__((target("avx2,fma")))

namespace nam::wavenet::a2_fast
{
namespace
{
constexpr int M = 8;
// Eight frames at a time: eight independent accumulator chains cover the FMA latency of two
// pipes, and the accumulators, a weight column and a broadcast still fit in 16 registers.
constexpr int kChunk = 8;

NAM_AVX2 inline __m256 leaky_relu(__m256 z)
{
  return _mm256_max_ps(z, _mm256_mul_ps(z, _mm256_set1_ps(0.01f)));
}

// acc[f] += matrix * frames[f] for F frames: column j of the matrix times channel j of each frame.
template <int F>
NAM_AVX2 inline void accumulate_product(__m256 (&acc)[F], const float* matrix, const float* frames)
{
  for (int j = 0; j < M; ++j)
  {
    const __m256 column = _mm256_loadu_ps(matrix + j * M);
    for (int f = 0; f < F; ++f)
      acc[f] = _mm256_fmadd_ps(column, _mm256_broadcast_ss(frames + f * M + j), acc[f]);
  }
}

// Frames below `fresh` were done by an earlier chunk and are only recomputed (same arithmetic,
// same values): their activations are added to the head sum once only.
template <int F>
NAM_AVX2 inline void layer_frames(const LayerStep<M>& step, int t0, int fresh = 0)
{
  __m256 acc[F];
  const __m256 bias = _mm256_loadu_ps(step.conv_bias);
  const __m256 mixin = _mm256_loadu_ps(step.mixin_weight);
  for (int f = 0; f < F; ++f)
    acc[f] = _mm256_fmadd_ps(mixin, _mm256_broadcast_ss(step.input + t0 + f), bias);
  for (int k = 0; k < step.kernel_size; ++k)
    accumulate_product<F>(acc, step.conv_weight + k * M * M, step.taps[k] + t0 * M);

  float* activation = step.activation + t0 * M;
  float* head_sum = step.head_sum + t0 * M;
  for (int f = 0; f < F; ++f)
  {
    const __m256 a = leaky_relu(acc[f]);
    _mm256_storeu_ps(activation + f * M, a);
    if (f >= fresh)
      _mm256_storeu_ps(head_sum + f * M, _mm256_add_ps(_mm256_loadu_ps(head_sum + f * M), a));
  }
}

template <int F>
NAM_AVX2 inline void residual_frames(const LayerStep<M>& step, int t0)
{
  __m256 acc[F];
  const float* residual_in = step.residual_in + t0 * M;
  const __m256 bias = _mm256_loadu_ps(step.layer1x1_bias);
  for (int f = 0; f < F; ++f)
    acc[f] = _mm256_add_ps(_mm256_loadu_ps(residual_in + f * M), bias);
  accumulate_product<F>(acc, step.layer1x1_weight, step.activation + t0 * M);
  for (int f = 0; f < F; ++f)
    _mm256_storeu_ps(step.residual_out + (t0 + f) * M, acc[f]);
}

NAM_AVX2 inline float horizontal_sum(__m256 v)
{
  __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  s = _mm_add_ps(s, _mm_movehl_ps(s, s));
  s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
  return _mm_cvtss_f32(s);
}
// Eight frames of the head: eight independent chains, then one transposing sum puts frame f's
// total in lane f.
NAM_AVX2 inline void head_frames(const HeadStep<M>& step, int t0)
{
  __m256 acc[kChunk];
  for (int f = 0; f < kChunk; ++f)
    acc[f] = _mm256_setzero_ps();
  for (int l = 0; l < kHeadTaps; ++l)
  {
    const __m256 weight = _mm256_loadu_ps(step.weight + l * M);
    const float* frames = step.taps[l] + t0 * M;
    for (int f = 0; f < kChunk; ++f)
      acc[f] = _mm256_fmadd_ps(weight, _mm256_loadu_ps(frames + f * M), acc[f]);
  }
  const __m256 quads0 = _mm256_hadd_ps(_mm256_hadd_ps(acc[0], acc[1]), _mm256_hadd_ps(acc[2], acc[3]));
  const __m256 quads1 = _mm256_hadd_ps(_mm256_hadd_ps(acc[4], acc[5]), _mm256_hadd_ps(acc[6], acc[7]));
  const __m256 sums =
    _mm256_add_ps(_mm256_permute2f128_ps(quads0, quads1, 0x20), _mm256_permute2f128_ps(quads0, quads1, 0x31));
  _mm256_storeu_ps(step.output + t0,
                   _mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(step.bias), sums), _mm256_set1_ps(step.scale)));
}

NAM_AVX2 inline void head_frame(const HeadStep<M>& step, int t)
{
  // Two chains halve the latency of the 16 dependent taps.
  __m256 even = _mm256_setzero_ps();
  __m256 odd = _mm256_setzero_ps();
  for (int l = 0; l < kHeadTaps; l += 2)
  {
    even = _mm256_fmadd_ps(_mm256_loadu_ps(step.weight + l * M), _mm256_loadu_ps(step.taps[l] + t * M), even);
    odd = _mm256_fmadd_ps(_mm256_loadu_ps(step.weight + (l + 1) * M), _mm256_loadu_ps(step.taps[l + 1] + t * M), odd);
  }
  step.output[t] = (step.bias + horizontal_sum(_mm256_add_ps(even, odd))) * step.scale;
}
} // namespace

// A block that is not a whole number of chunks ends with a full chunk that overlaps the one
// before: one frame at a time would run a single dependent chain, several times slower per frame.
NAM_AVX2 void run_layer_avx2(const LayerStep<M>& step)
{
  const int n = step.frames;
  const int whole = n - n % kChunk;
  for (int t = 0; t < whole; t += kChunk)
    layer_frames<kChunk>(step, t);
  if (whole < n && n >= kChunk)
    layer_frames<kChunk>(step, n - kChunk, kChunk - (n - whole));
  else
    for (int t = whole; t < n; ++t)
      layer_frames<1>(step, t);

  for (int t = 0; t < whole; t += kChunk)
    residual_frames<kChunk>(step, t);
  if (whole < n && n >= kChunk)
    residual_frames<kChunk>(step, n - kChunk);
  else
    for (int t = whole; t < n; ++t)
      residual_frames<1>(step, t);
}

NAM_AVX2 void run_head_avx2(const HeadStep<M>& step)
{
  const int n = step.frames;
  const int whole = n - n % kChunk;
  for (int t = 0; t < whole; t += kChunk)
    head_frames(step, t);
  if (whole < n && n >= kChunk)
    head_frames(step, n - kChunk); // overlaps the chunk before, rewriting the same outputs
  else
    for (int t = whole; t < n; ++t)
      head_frame(step, t);
}
} // namespace nam::wavenet::a2_fast

#endif
