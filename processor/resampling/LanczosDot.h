#pragma once

#include "nam/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSIVANE_LANCZOS_X86 1
#endif

namespace dsp
{
// The resampler's inner product: a kernel row interpolated towards the next one, times the
// Taps input samples under it. The vector forms sum in a different order than the plain loop, so
// results agree to double rounding, not bit for bit.
enum class LanczosInstructions
{
  baseline, // any CPU
  avx2,     // AVX2/FMA, four taps per register
  avx512,   // AVX-512F, eight taps per register
};

inline bool LanczosInstructionsSupported(LanczosInstructions instructions)
{
  switch (instructions)
  {
  case LanczosInstructions::avx2:
    return nam::cpu_has_avx2_fma();
  case LanczosInstructions::avx512:
    return nam::cpu_has_avx512f();
  default:
    return true;
  }
}

template <typename T, int Taps>
inline T LanczosDotBaseline(const T* kernel, const T* slope, double fraction, const T* x)
{
  T sum = T(0);
  for (int j = 0; j < Taps; ++j)
    sum += (kernel[j] + fraction * slope[j]) * x[j];
  return sum;
}

#ifdef TESSIVANE_LANCZOS_X86
// Kernel rows are 64-byte aligned; the input run starts anywhere.
template <int Taps>
__attribute__((target("avx2,fma"))) inline double LanczosDotAvx2(const double* kernel, const double* slope,
                                                                 double fraction, const double* x)
{
  static_assert(Taps % 8 == 0);
  const __m256d f = _mm256_set1_pd(fraction);
  __m256d even = _mm256_setzero_pd();
  __m256d odd = _mm256_setzero_pd();
  for (int j = 0; j < Taps; j += 8)
  {
    const __m256d k0 = _mm256_fmadd_pd(f, _mm256_load_pd(slope + j), _mm256_load_pd(kernel + j));
    const __m256d k1 = _mm256_fmadd_pd(f, _mm256_load_pd(slope + j + 4), _mm256_load_pd(kernel + j + 4));
    even = _mm256_fmadd_pd(k0, _mm256_loadu_pd(x + j), even);
    odd = _mm256_fmadd_pd(k1, _mm256_loadu_pd(x + j + 4), odd);
  }
  const __m256d sum = _mm256_add_pd(even, odd);
  const __m128d half = _mm_add_pd(_mm256_castpd256_pd128(sum), _mm256_extractf128_pd(sum, 1));
  return _mm_cvtsd_f64(_mm_add_sd(half, _mm_unpackhi_pd(half, half)));
}

template <int Taps>
__attribute__((target("avx512f"))) inline double LanczosDotAvx512(const double* kernel, const double* slope,
                                                                  double fraction, const double* x)
{
  static_assert(Taps % 8 == 0);
  const __m512d f = _mm512_set1_pd(fraction);
  __m512d sum = _mm512_setzero_pd();
  for (int j = 0; j < Taps; j += 8)
    sum = _mm512_fmadd_pd(_mm512_fmadd_pd(f, _mm512_load_pd(slope + j), _mm512_load_pd(kernel + j)),
                          _mm512_loadu_pd(x + j), sum);
  // Through memory: GCC 12 warns falsely inside its own lane-extracting helpers.
  alignas(64) double lanes[8];
  _mm512_store_pd(lanes, sum);
  return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
}
#endif
} // namespace dsp
