// Speed of the Linear, LSTM and ConvNet models per sample, on blocks of 512 at 48 kHz.
// Linear: both engines at 256, 2048 and 8192 taps, direct_over_fft being the direct engine's cost
// over the FFT engine's at the same length, both measured in this run; LinearCrossover measures
// both engines over a ladder of lengths and reports the shortest filter from which the FFT engine
// stays faster. rtf_48k is seconds of 48 kHz audio processed per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "nam/convnet.h"
#include "nam/linear.h"
#include "nam/lstm.h"

namespace
{
constexpr int kBlock = 512;

// The machine is shared: time on this thread's own CPU clock, which stops while it is preempted.
double thread_seconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::vector<float> random_weights(std::size_t count, float scale, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-scale, scale);
  std::vector<float> weights(count);
  for (float& w : weights)
    w = d(rng);
  return weights;
}

struct Block
{
  Block() : in(kBlock), out(kBlock)
  {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    for (double& x : in)
      x = d(rng);
  }
  void run(nam::DSP& model)
  {
    double* i = in.data();
    double* o = out.data();
    model.process(&i, &o, kBlock);
  }
  std::vector<double> in, out;
};

std::unique_ptr<nam::DSP> linear_model(int taps, nam::linear::LinearImplementation implementation)
{
  nam::linear::LinearConfig config;
  config.receptive_field = taps;
  config.bias = true;
  config.implementation = implementation;
  auto model = config.create(random_weights(static_cast<std::size_t>(taps) + 1, 1.0f / std::sqrt(taps), 1), 48000.0);
  model->Reset(48000.0, kBlock);
  return model;
}

// Best of three timings of enough blocks to cover several FFT partitions.
double linear_ns_per_sample(int taps, nam::linear::LinearImplementation implementation)
{
  auto model = linear_model(taps, implementation);
  Block block;
  const int blocks = std::max(8, 2'000'000 / (kBlock * std::max(taps, 64)));
  double best = 1e30;
  for (int round = 0; round < 3; ++round)
  {
    const double start = thread_seconds();
    for (int b = 0; b < blocks; ++b)
      block.run(*model);
    best = std::min(best, (thread_seconds() - start) * 1e9 / (blocks * kBlock));
  }
  return best;
}

void report(benchmark::State& state, double seconds)
{
  const double ns = seconds * 1e9 / (static_cast<double>(state.iterations()) * kBlock);
  state.counters["ns_per_sample"] = ns;
  state.counters["rtf_48k"] = 1e9 / 48000.0 / ns;
}

void time_model(benchmark::State& state, nam::DSP& model)
{
  Block block;
  const double start = thread_seconds();
  for (auto _ : state)
  {
    block.run(model);
    benchmark::ClobberMemory();
  }
  report(state, thread_seconds() - start);
}

void Linear(benchmark::State& state, nam::linear::LinearImplementation implementation)
{
  const int taps = static_cast<int>(state.range(0));
  auto model = linear_model(taps, implementation);
  time_model(state, *model);
  if (implementation == nam::linear::LinearImplementation::PartitionedFFT)
    state.counters["direct_over_fft"] =
      linear_ns_per_sample(taps, nam::linear::LinearImplementation::Direct) / state.counters["ns_per_sample"];
}

void LinearCrossover(benchmark::State& state)
{
  int crossover = 0;
  for (auto _ : state)
  {
    // Quarter-octave steps from 256 to 8192 taps; the FFT engine applies every tap directly below 257.
    crossover = 0;
    for (double taps = 256.0; taps <= 8192.5; taps *= std::pow(2.0, 0.25))
    {
      const int n = static_cast<int>(std::lround(taps));
      const bool fft_faster = linear_ns_per_sample(n, nam::linear::LinearImplementation::PartitionedFFT)
                              < linear_ns_per_sample(n, nam::linear::LinearImplementation::Direct);
      if (!fft_faster)
        crossover = 0;
      else if (crossover == 0)
        crossover = n;
    }
  }
  state.counters["fft_faster_from_taps"] = crossover;
}

void LSTM(benchmark::State& state)
{
  nam::lstm::LSTMConfig config;
  config.num_layers = 1;
  config.input_size = 1;
  config.hidden_size = static_cast<int>(state.range(0));
  auto model = config.create(random_weights(static_cast<std::size_t>(config.weight_count()), 0.3f, 3), 48000.0);
  model->SetPrewarmOnReset(false);
  model->Reset(48000.0, kBlock);
  time_model(state, *model);
}

// 16 channels, dilations 1 .. 512 twice (20 blocks), batch norm, Tanh: a full-size ConvNet.
void ConvNet(benchmark::State& state)
{
  nam::convnet::ConvNetConfig config;
  config.channels = 16;
  for (int repeat = 0; repeat < 2; ++repeat)
    for (int d = 1; d <= 512; d *= 2)
      config.dilations.push_back(d);
  config.batchnorm = true;
  config.activation = nam::activations::ActivationConfig::from_json("Tanh");
  std::size_t count = 0;
  for (std::size_t i = 0; i < config.dilations.size(); ++i)
    count += static_cast<std::size_t>(nam::convnet::ConvNetBlock::weight_count(i == 0 ? 1 : 16, 16, true, 1));
  count += 16 + 1;
  auto weights = random_weights(count, 0.3f, 4);
  // Batch-norm variances must be positive.
  for (float& w : weights)
    w = std::abs(w) + 0.01f;
  auto model = config.create(std::move(weights), 48000.0);
  model->Reset(48000.0, kBlock);
  time_model(state, *model);
}
} // namespace

BENCHMARK_CAPTURE(Linear, direct, nam::linear::LinearImplementation::Direct)->Arg(256)->Arg(2048)->Arg(8192);
BENCHMARK_CAPTURE(Linear, fft, nam::linear::LinearImplementation::PartitionedFFT)->Arg(256)->Arg(2048)->Arg(8192);
BENCHMARK(LinearCrossover)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LSTM)->Arg(16)->Arg(32);
BENCHMARK(ConvNet);
BENCHMARK_MAIN();
