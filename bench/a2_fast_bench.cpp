// Speed of the fixed-shape WaveNet, the model behind every sound of the plug-in. Each model run
// reports ns per sample, the real-time factor at 48 kHz and its share of this core's
// single-precision FMA peak, which this binary measures itself with FMA kernels of its own:
// "of_peak" against the widest vectors the core has (AVX-512 where present), "of_avx2_peak"
// against 256-bit AVX2/FMA. The machine is shared and its clock moves, so every round times the
// model and then the peak right beside it; the figures are medians of the per-round ratios, and
// "worst_of_peak" is the lowest round.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "nam/wavenet/a2_fast.h"
#include "nam/wavenet/a2_fast_model.h"
#include "nam/wavenet/a2_kernels.h"

namespace
{
// The machine is shared: time on this thread's own CPU clock, which stops while it is preempted.
double thread_seconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Multiply-adds against weights, two FLOP each: 156 conv taps and 23 1x1 matrices of M x M, the
// 23 input mixins, the 16-tap head and the rechannel. About 23.6 k for M = 8.
double flop_per_sample(int m)
{
  return 2.0 * (156.0 * m * m + 23.0 * m * m + 23.0 * m + 16.0 * m + m);
}

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Twelve independent chains: more than FMA latency times FMA pipes on current cores.
constexpr int kChains = 12;

__attribute__((target("avx2,fma"))) float fma_chains_avx2(long iterations)
{
  __m256 acc[kChains];
  for (int k = 0; k < kChains; ++k)
    acc[k] = _mm256_set1_ps(static_cast<float>(k));
  const __m256 m = _mm256_set1_ps(0.999f), c = _mm256_set1_ps(0.001f);
  for (long i = 0; i < iterations; ++i)
#pragma GCC unroll 12
    for (int k = 0; k < kChains; ++k)
      acc[k] = _mm256_fmadd_ps(acc[k], m, c);
  for (int k = 1; k < kChains; ++k)
    acc[0] = _mm256_add_ps(acc[0], acc[k]);
  return _mm256_cvtss_f32(acc[0]);
}

__attribute__((target("avx512f"))) float fma_chains_avx512(long iterations)
{
  __m512 acc[kChains];
  for (int k = 0; k < kChains; ++k)
    acc[k] = _mm512_set1_ps(static_cast<float>(k));
  const __m512 m = _mm512_set1_ps(0.999f), c = _mm512_set1_ps(0.001f);
  for (long i = 0; i < iterations; ++i)
#pragma GCC unroll 12
    for (int k = 0; k < kChains; ++k)
      acc[k] = _mm512_fmadd_ps(acc[k], m, c);
  for (int k = 1; k < kChains; ++k)
    acc[0] = _mm512_add_ps(acc[0], acc[k]);
  return _mm512_cvtss_f32(acc[0]);
}

// Best of several short runs: the machine is shared, and the best run is the core's real peak.
double measure_peak(float (*kernel)(long), int lanes, int runs = 15)
{
  constexpr long kIterations = 4'000'000;
  double best = 0.0;
  for (int run = 0; run < runs; ++run)
  {
    const double start = thread_seconds();
    benchmark::DoNotOptimize(kernel(kIterations));
    const double seconds = thread_seconds() - start;
    best = std::max(best, kIterations * kChains * lanes * 2.0 / seconds);
  }
  return best;
}

double avx2_peak_flops()
{
  static const double peak =
    nam::wavenet::a2_fast::kernel_supported(nam::wavenet::a2_fast::Kernel::avx2) ? measure_peak(fma_chains_avx2, 8) : 0.0;
  return peak;
}

double avx512_peak_flops()
{
  static const double peak = __builtin_cpu_supports("avx512f") ? measure_peak(fma_chains_avx512, 16) : 0.0;
  return peak;
}

// The peaks as they are right now: a few runs, taken beside one model timing.
struct Peaks
{
  double avx2 = 0.0;
  double widest = 0.0;
};

Peaks peaks_now()
{
  Peaks now;
  if (nam::wavenet::a2_fast::kernel_supported(nam::wavenet::a2_fast::Kernel::avx2))
    now.avx2 = measure_peak(fma_chains_avx2, 8, 3);
  now.widest = __builtin_cpu_supports("avx512f") ? std::max(now.avx2, measure_peak(fma_chains_avx512, 16, 3)) : now.avx2;
  return now;
}
#else
double avx2_peak_flops()
{
  return 0.0;
}
double avx512_peak_flops()
{
  return 0.0;
}
struct Peaks
{
  double avx2 = 0.0;
  double widest = 0.0;
};
Peaks peaks_now()
{
  return {};
}
#endif

double median(std::vector<double> values)
{
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

double share(double flops, double peak)
{
  return peak > 0.0 ? flops / peak : 0.0;
}

void FmaPeak(benchmark::State& state)
{
  for (auto _ : state)
    benchmark::DoNotOptimize(avx2_peak_flops());
  state.counters["avx2_gflops"] = avx2_peak_flops() / 1e9;
  state.counters["avx512_gflops"] = avx512_peak_flops() / 1e9;
}

std::vector<float> bench_weights(int m)
{
  const std::size_t count = m + 156 * m * m + 23 * (m * m + 3 * m) + 16 * m + 2;
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(-0.3f, 0.3f);
  std::vector<float> w(count);
  for (float& x : w)
    x = d(rng);
  return w;
}

const char* kernel_name(nam::wavenet::a2_fast::Kernel kernel)
{
  const char* names[] = {"portable", "avx2", "avx512"};
  return names[static_cast<int>(kernel)];
}

template <int M>
void A2Fast(benchmark::State& state, nam::wavenet::a2_fast::Kernel kernel)
{
  const int block = static_cast<int>(state.range(0));
  auto model = nam::wavenet::a2_fast::A2FastConfig(M).create(bench_weights(M), 48000.0);
  auto& fast = dynamic_cast<nam::wavenet::a2_fast::A2FastModel<M>&>(*model);
  if (!fast.use_kernel_(kernel))
  {
    state.SkipWithError("this CPU lacks the kernel's instructions");
    return;
  }
  model->Reset(48000.0, block);

  std::mt19937 rng(2);
  std::normal_distribution<double> noise(0.0, 0.3);
  std::vector<double> in(block), out(block);
  for (double& x : in)
    x = noise(rng);
  double* i = in.data();
  double* o = out.data();

  // About 16 k samples per round: a few milliseconds, as long as the peak measurement beside it.
  const int blocks = std::max(1, 16384 / block);
  std::vector<double> ns_per_sample, of_peak, of_avx2_peak;
  for (auto _ : state)
  {
    const double start = thread_seconds();
    for (int b = 0; b < blocks; ++b)
    {
      model->process(&i, &o, block);
      benchmark::ClobberMemory();
    }
    const double seconds = thread_seconds() - start;
    const double samples = static_cast<double>(blocks) * block;
    const double flops = flop_per_sample(M) * samples / seconds;
    const Peaks peaks = peaks_now();
    ns_per_sample.push_back(seconds * 1e9 / samples);
    of_peak.push_back(share(flops, peaks.widest));
    of_avx2_peak.push_back(share(flops, peaks.avx2));
  }
  state.counters["ns_per_sample"] = median(ns_per_sample);
  state.counters["rtf_48k"] = 1e9 / 48000.0 / median(ns_per_sample);
  state.counters["of_peak"] = median(of_peak);
  state.counters["worst_of_peak"] = *std::min_element(of_peak.begin(), of_peak.end());
  state.counters["of_avx2_peak"] = median(of_avx2_peak);
  state.SetLabel(kernel_name(kernel));
}

const std::vector<long> kBlocks = {16, 64, 128, 512, 2048};
constexpr int kRounds = 21;

void register_all()
{
  using nam::wavenet::a2_fast::Kernel;
  benchmark::RegisterBenchmark("FmaPeak", FmaPeak)->Iterations(1);
  for (long block : kBlocks)
  {
    benchmark::RegisterBenchmark("A2Fast/M8", A2Fast<8>, nam::wavenet::a2_fast::fastest_kernel(8))
      ->Arg(block)
      ->Iterations(kRounds);
    for (const Kernel other : {Kernel::avx2, Kernel::portable})
      if (other != nam::wavenet::a2_fast::fastest_kernel(8))
        benchmark::RegisterBenchmark((std::string("A2Fast/M8/") + kernel_name(other)).c_str(), A2Fast<8>, other)
          ->Arg(block)
          ->Iterations(kRounds);
    benchmark::RegisterBenchmark("A2Fast/M3", A2Fast<3>, Kernel::portable)->Arg(block)->Iterations(kRounds);
  }
}
} // namespace

int main(int argc, char** argv)
{
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
