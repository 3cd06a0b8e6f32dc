// Cost of the whole processBlock per host sample, steady and during a crossfade (both models
// running), at 44.1, 48 and 96 kHz in blocks of 64 and 512, against the bare model: the embedded
// model of the same slot run directly at 48 kHz in blocks of the same length. Every round times
// the processor and then the bare model; "of_model" is the median of the per-round ratios of
// their costs per sample, "worst_of_model" the highest round.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include <time.h>

#include "BinaryData.h"
#include "processor/ModelBank.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

namespace
{
// The machine is shared: time on this thread's own CPU clock, which stops while it is preempted.
double thread_seconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double median(std::vector<double> values)
{
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

void setParameter(EqAudioProcessor& processor, const char* id, float value)
{
  auto* parameter = processor.apvts.getParameter(id);
  parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Boost 45 selects slot 8 (gain 5.0), boost 55 slot 9 (gain 5.5): a crossfade swaps between them.
constexpr float kBoosts[2] = {45.0f, 55.0f};
constexpr double kGainOfFirstBoost = 5.0;

std::unique_ptr<nam::DSP> bare_model(int block)
{
  int size = 0;
  const char* data = BinaryData::getNamedResource(ModelBank::resourceNameForGain(kGainOfFirstBoost).toRawUTF8(), size);
  auto model = ModelBank::buildModel(data, size);
  model->Reset(48000.0, block);
  return model;
}

// A crossfade lasts 0.2 s; a round of 0.15 s stays inside the one it starts.
constexpr double kRoundSeconds = 0.15;

void ProcessBlock(benchmark::State& state)
{
  const double rate = static_cast<double>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  const bool crossfade = state.range(2) != 0;
  const juce::ScopedJuceInitialiser_GUI juce;

  EqAudioProcessor processor;
  setParameter(processor, ParameterIds::engaged, 1.0f);
  setParameter(processor, ParameterIds::boost, kBoosts[0]);
  processor.prepareToPlay(rate, block);
  auto model = bare_model(block);

  const int blocks = std::max(1, static_cast<int>(kRoundSeconds * rate) / block);
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> source(static_cast<std::size_t>(blocks) * block);
  for (float& x : source)
    x = noise(rng);
  std::vector<double> modelIn(source.begin(), source.begin() + block), modelOut(static_cast<std::size_t>(block));
  double* in = modelIn.data();
  double* out = modelOut.data();
  juce::AudioBuffer<float> buffer(2, block);
  juce::MidiBuffer midi;

  const auto run_processor = [&] {
    for (int b = 0; b < blocks; ++b)
    {
      for (int c = 0; c < 2; ++c)
        buffer.copyFrom(c, 0, source.data() + static_cast<std::size_t>(b) * block, block);
      processor.processBlock(buffer, midi);
    }
  };
  const auto run_model = [&] {
    for (int b = 0; b < blocks; ++b)
    {
      model->process(&in, &out, block);
      benchmark::ClobberMemory();
    }
  };
  // Settles the ramps and meters and the crossfade to the first boost (0.3 s), and warms both
  // sides' memory.
  run_processor();
  run_processor();
  run_model();

  std::vector<double> ns, model_ns, ratios;
  int round = 0;
  for (auto _ : state)
  {
    if (crossfade)
      setParameter(processor, ParameterIds::boost, kBoosts[++round % 2]);
    const double start = thread_seconds();
    run_processor();
    const double host = (thread_seconds() - start) * 1e9 / (static_cast<double>(blocks) * block);

    const double modelStart = thread_seconds();
    run_model();
    const double bare = (thread_seconds() - modelStart) * 1e9 / (static_cast<double>(blocks) * block);
    ns.push_back(host);
    model_ns.push_back(bare);
    ratios.push_back(host / bare);
  }
  state.counters["ns_per_sample"] = median(ns);
  state.counters["model_ns"] = median(model_ns);
  state.counters["of_model"] = median(ratios);
  state.counters["worst_of_model"] = *std::max_element(ratios.begin(), ratios.end());
  state.SetLabel(crossfade ? "crossfade" : "steady");
}
} // namespace

BENCHMARK(ProcessBlock)
  ->ArgNames({"rate", "block", "crossfade"})
  ->ArgsProduct({{44100, 48000, 96000}, {64, 512}, {0, 1}})
  ->Iterations(15)
  ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
