// Cost of a new plug-in instance: the processor's constructor reads and builds all 19 embedded
// models (JUCE's reader for the file, then the runtime's JSON value built from JUCE's tree). Also
// reports the heap the instance keeps, and how the time splits between reading, converting and the
// model build; the route through text that the conversion replaced (JUCE's writer, then nlohmann's
// reader) is timed beside it. Then prepareToPlay (19 model resets with prewarm, the resamplers)
// and the heap an instance holds once prepared: the first, and each further one.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <nlohmann/json.hpp>

#include "BinaryData.h"
#include "nam/loader.h"
#include "processor/JsonFromVar.h"
#include "processor/ModelBank.h"
#include "processor/PluginProcessor.h"

namespace
{
std::size_t heapInUse()
{
  const auto info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void Construct(benchmark::State& state)
{
  const juce::ScopedJuceInitialiser_GUI juce;
  std::size_t kept = 0;
  for (auto _ : state)
  {
    const auto before = heapInUse();
    auto processor = std::make_unique<EqAudioProcessor>();
    kept = heapInUse() - before;
    benchmark::DoNotOptimize(processor.get());
  }
  state.counters["instance_MB"] = static_cast<double>(kept) / 1e6;
}

// One file at a time, through the stages the constructor goes through.
struct Resource
{
  const char* data;
  int size;
};

Resource resource(int slot)
{
  Resource r{nullptr, 0};
  r.data = BinaryData::getNamedResource(ModelBank::resourceNameForGain(1.0 + 0.5 * slot).toRawUTF8(), r.size);
  return r;
}

void JuceJsonRead(benchmark::State& state)
{
  for (auto _ : state)
    for (int slot = 0; slot < ModelBank::numSlots; ++slot)
    {
      const auto r = resource(slot);
      juce::var parsed;
      benchmark::DoNotOptimize(juce::JSON::parse(juce::String::fromUTF8(r.data, r.size), parsed));
    }
}

std::vector<juce::var> parsedConfigs()
{
  std::vector<juce::var> configs;
  for (int slot = 0; slot < ModelBank::numSlots; ++slot)
  {
    const auto r = resource(slot);
    configs.push_back(juce::JSON::parse(juce::String::fromUTF8(r.data, r.size))["config"]);
  }
  return configs;
}

void JsonFromVarConfig(benchmark::State& state)
{
  const auto configs = parsedConfigs();
  for (auto _ : state)
    for (const auto& config : configs)
      benchmark::DoNotOptimize(jsonFromVar(config));
}

void JuceJsonWriteConfig(benchmark::State& state)
{
  const auto configs = parsedConfigs();
  for (auto _ : state)
    for (const auto& config : configs)
      benchmark::DoNotOptimize(juce::JSON::toString(config, true));
}

void NlohmannReadConfig(benchmark::State& state)
{
  std::vector<std::string> texts;
  for (const auto& config : parsedConfigs())
    texts.push_back(juce::JSON::toString(config, true).toStdString());
  for (auto _ : state)
    for (const auto& text : texts)
      benchmark::DoNotOptimize(nlohmann::json::parse(text));
}

void BuildFromParsedJson(benchmark::State& state)
{
  std::vector<nlohmann::json> files;
  for (int slot = 0; slot < ModelBank::numSlots; ++slot)
  {
    const auto r = resource(slot);
    files.push_back(nlohmann::json::parse(r.data, r.data + r.size));
  }
  for (auto _ : state)
    for (const auto& file : files)
      benchmark::DoNotOptimize(nam::get_dsp(file, nam::DspLoadOptions{}));
}
void Prepare(benchmark::State& state)
{
  const juce::ScopedJuceInitialiser_GUI juce;
  EqAudioProcessor processor;
  const double rate = static_cast<double>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  for (auto _ : state)
    processor.prepareToPlay(rate, block);
}

// The resamplers' kernel tables are static data, computed once per process and outside the heap.
void PreparedInstanceMemory(benchmark::State& state)
{
  const juce::ScopedJuceInitialiser_GUI juce;
  const double rate = static_cast<double>(state.range(0));
  const int block = static_cast<int>(state.range(1));
  constexpr int kInstances = 4;
  double first = 0.0, further = 0.0;
  for (auto _ : state)
  {
    std::vector<std::unique_ptr<EqAudioProcessor>> instances;
    std::vector<std::size_t> heap{heapInUse()};
    for (int i = 0; i < kInstances; ++i)
    {
      instances.push_back(std::make_unique<EqAudioProcessor>());
      instances.back()->prepareToPlay(rate, block);
      heap.push_back(heapInUse());
    }
    first = static_cast<double>(heap[1] - heap[0]);
    further = static_cast<double>(heap[kInstances] - heap[1]) / (kInstances - 1);
  }
  state.counters["first_MB"] = first / 1e6;
  state.counters["further_MB"] = further / 1e6;
}
} // namespace

BENCHMARK(Construct)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(JuceJsonRead)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonFromVarConfig)->Unit(benchmark::kMillisecond);
BENCHMARK(JuceJsonWriteConfig)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannReadConfig)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildFromParsedJson)->Unit(benchmark::kMillisecond);
BENCHMARK(Prepare)
  ->ArgNames({"rate", "block"})
  ->ArgsProduct({{44100, 48000, 96000}, {64, 512}})
  ->Unit(benchmark::kMillisecond)
  ->MinTime(1.0);
BENCHMARK(PreparedInstanceMemory)->ArgNames({"rate", "block"})->Args({44100, 512})->Args({48000, 512})->Iterations(1);
BENCHMARK_MAIN();
