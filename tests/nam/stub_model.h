#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"

// A tiny architecture registered under "TestRecordingModel", so loads run through the real
// registry without a real network. Its config: "gain" (output = gain * input), "prewarm_samples",
// "weight_count" (create rejects any other number of weights) and "reject" (the parser refuses).
namespace stub
{
inline const std::string kArchitecture = "TestRecordingModel";

class RecordingModel : public nam::DSP
{
public:
  RecordingModel(float gain, int prewarm_samples, double expected_sample_rate);

  int GetPrewarmSamples() override { return prewarm_samples; }
  void prewarm() override;
  void Reset(double sampleRate, int maxBufferSize) override;
  void process(double** input, double** output, int num_frames) override;

  const float gain;
  const int prewarm_samples;
  std::atomic<int> processed_blocks{0};
  std::atomic<int> prewarms{0};
  std::atomic<int> resets_while_processing{0};
  std::atomic<bool> processing{false};
  // (sample rate, block size) of every Reset, in order; written on the resetting thread only.
  std::vector<std::pair<double, int>> resets;
  // Called inside process, so a test can hold the audio thread within a block.
  std::function<void()> on_process;
};

// What the stub's parser and create saw last.
struct Probe
{
  int parses = 0;
  nlohmann::json config;
  double parse_rate = 0.0;
  int creates = 0;
  std::vector<float> weights;
  double create_rate = 0.0;
};
Probe& probe();

// A model-file object of the stub architecture.
nlohmann::json model_file(const nlohmann::json& config, std::vector<float> weights = {},
                          std::optional<double> sample_rate = std::nullopt, const std::string& version = "0.7.0");
} // namespace stub
