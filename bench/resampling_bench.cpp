// Cost of the resampling container per host sample at 44.1 kHz, with an identity model so only
// the two resampling stages are measured. audio_s is seconds of 44.1 kHz audio processed per
// second (the real-time factor); of_model is the container's cost per host sample over the
// 8-channel fixed-shape model's cost per sample, both measured in this run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include <time.h>

#include "nam/wavenet/a2_fast.h"
#include "processor/resampling/ResamplingContainer.h"

namespace
{
using Container = dsp::ResamplingContainer<double, 1, 12>;

constexpr double kHostRate = 44100.0;

double thread_seconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::vector<double> noise(std::size_t n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& x : v)
    x = dist(rng);
  return v;
}

// The model every sound runs through, on blocks of 512 at 48 kHz: best of three timings.
double model_ns_per_sample()
{
  static const double ns = [] {
    constexpr int m = 8, block = 512, blocks = 400;
    const std::size_t count = m + 156 * m * m + 23 * (m * m + 3 * m) + 16 * m + 2;
    std::vector<float> weights(count);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-0.3f, 0.3f);
    for (float& w : weights)
      w = d(rng);
    auto model = nam::wavenet::a2_fast::A2FastConfig(m).create(std::move(weights), 48000.0);
    model->Reset(48000.0, block);
    auto in = noise(block, 2);
    std::vector<double> out(block);
    double* i = in.data();
    double* o = out.data();
    double best = 1e30;
    for (int round = 0; round < 3; ++round)
    {
      const double start = thread_seconds();
      for (int b = 0; b < blocks; ++b)
        model->process(&i, &o, block);
      best = std::min(best, (thread_seconds() - start) * 1e9 / (blocks * block));
    }
    return best;
  }();
  return ns;
}

void ContainerAt44100(benchmark::State& state)
{
  const int blockSize = static_cast<int>(state.range(0));
  const auto input = noise(static_cast<std::size_t>(blockSize), 1);
  std::vector<double> output(input.size());
  const double* in[1] = {input.data()};
  double* out[1] = {output.data()};

  Container container(48000.0);
  container.Reset(kHostRate, blockSize);
  const Container::BlockProcessFunc identity = [](double** i, double** o, int n)
  { std::copy(i[0], i[0] + n, o[0]); };

  const double start = thread_seconds();
  for (auto _ : state)
  {
    container.ProcessBlock(in, out, blockSize, identity);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  const double samples = static_cast<double>(state.iterations()) * blockSize;
  const double ns_per_sample = (thread_seconds() - start) * 1e9 / samples;
  state.counters["ns_per_sample"] = ns_per_sample;
  state.counters["audio_s"] = 1e9 / ns_per_sample / kHostRate;
  state.counters["model_ns"] = model_ns_per_sample();
  state.counters["of_model"] = ns_per_sample / model_ns_per_sample();
}
} // namespace

BENCHMARK(ContainerAt44100)->Arg(32)->Arg(512)->Arg(4096)->Arg(8192);
BENCHMARK_MAIN();
