// Cost of the resampling container per host sample at 44.1 kHz, with an identity model so only
// the two resampling stages are measured. audio_s is seconds of 44.1 kHz audio processed per
// second (the real-time factor); of_model is the container's cost per host sample over the
// 8-channel fixed-shape model's cost per sample, both measured in this run. The two resamplers
// alone are also timed with each instruction set this CPU runs, against the baseline set.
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
// Host to model rate and back in blocks of 512, ns per host sample, with one instruction set.
double resampler_pair_ns(dsp::LanczosInstructions instructions, int blocks)
{
  constexpr int block = 512;
  Container::Resampler toModel(static_cast<float>(kHostRate), 48000.0f);
  Container::Resampler toHost(48000.0f, static_cast<float>(kHostRate));
  if (!toModel.UseInstructions(instructions) || !toHost.UseInstructions(instructions))
    return 0.0;
  const auto input = noise(block, 3);
  std::vector<double> model(2 * block), output(2 * block);
  const double* in[1] = {input.data()};
  double* modelOut[1] = {model.data()};
  double* out[1] = {output.data()};
  const double start = thread_seconds();
  for (int b = 0; b < blocks; ++b)
  {
    toModel.PushSamples(in, block);
    const int count = toModel.PopSamples(modelOut, 2 * block);
    toHost.PushSamples(modelOut, count);
    benchmark::DoNotOptimize(toHost.PopSamples(out, block));
    toModel.RebasePhases();
    toHost.RebasePhases();
  }
  return (thread_seconds() - start) * 1e9 / (static_cast<double>(blocks) * block);
}

const char* instructions_name(dsp::LanczosInstructions instructions)
{
  const char* names[] = {"baseline", "avx2", "avx512"};
  return names[static_cast<int>(instructions)];
}

// Per round, the set and the baseline are timed back to back; the label gives the median ratio.
void ResamplerPairAt44100(benchmark::State& state, dsp::LanczosInstructions instructions)
{
  if (!dsp::LanczosInstructionsSupported(instructions))
  {
    state.SkipWithError("this CPU lacks the instructions");
    return;
  }
  std::vector<double> ratios, times;
  for (auto _ : state)
  {
    const double ns = resampler_pair_ns(instructions, 200);
    times.push_back(ns);
    ratios.push_back(ns / resampler_pair_ns(dsp::LanczosInstructions::baseline, 200));
  }
  const auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  state.counters["ns_per_sample"] = median(times);
  state.counters["of_baseline"] = median(ratios);
  state.counters["of_model"] = median(times) / model_ns_per_sample();
  state.SetLabel(instructions_name(instructions));
}
} // namespace

BENCHMARK(ContainerAt44100)->Arg(32)->Arg(512)->Arg(4096)->Arg(8192);
BENCHMARK_CAPTURE(ResamplerPairAt44100, baseline, dsp::LanczosInstructions::baseline)->Iterations(15);
BENCHMARK_CAPTURE(ResamplerPairAt44100, avx2, dsp::LanczosInstructions::avx2)->Iterations(15);
BENCHMARK_CAPTURE(ResamplerPairAt44100, avx512, dsp::LanczosInstructions::avx512)->Iterations(15);
BENCHMARK_MAIN();
