// Cost of the resampling container per host sample at 44.1 kHz, with an identity model so only
// the two resampling stages are measured. audio_s is seconds of 44.1 kHz audio processed per
// second: the ratio to real time, that is how many such streams one core keeps up with.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "processor/resampling/ResamplingContainer.h"

namespace
{
using Container = dsp::ResamplingContainer<double, 1, 12>;

constexpr double kHostRate = 44100.0;

void ContainerAt44100(benchmark::State& state)
{
  const int blockSize = static_cast<int>(state.range(0));
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> input(static_cast<std::size_t>(blockSize));
  for (auto& x : input)
    x = dist(rng);
  std::vector<double> output(input.size());
  const double* in[1] = {input.data()};
  double* out[1] = {output.data()};

  Container container(48000.0);
  container.Reset(kHostRate, blockSize);
  const Container::BlockProcessFunc identity = [](double** i, double** o, int n)
  { std::copy(i[0], i[0] + n, o[0]); };

  for (auto _ : state)
  {
    container.ProcessBlockInPieces(in, out, blockSize, identity);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  const double samples = static_cast<double>(state.iterations()) * blockSize;
  state.SetItemsProcessed(static_cast<std::int64_t>(samples));
  state.counters["per_sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["audio_s"] = benchmark::Counter(samples / kHostRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(ContainerAt44100)->Arg(32)->Arg(512)->Arg(4096)->Arg(20000);
