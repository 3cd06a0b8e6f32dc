#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"

// A tiny architecture registered under "TestRecordingModel", so loads run through the real
// registry without a real network. Its config: "gain" (output = gain * input), "prewarm_samples",
// "weight_count" (create rejects any other number of weights), "in_channels" and "out_channels"
// (1 each unless given; only the first is processed) and "reject" (the parser refuses).
namespace stub
{
inline const std::string kArchitecture = "TestRecordingModel";

class RecordingModel : public nam::DSP
{
public:
  RecordingModel(float gain, int prewarm_samples, double expected_sample_rate, int in_channels = 1,
                 int out_channels = 1);
  ~RecordingModel() override;

  int GetPrewarmSamples() override { return prewarm_samples; }
  void prewarm() override;
  void Reset(double sampleRate, int maxBufferSize) override;
  void process(double** input, double** output, int num_frames) override;

  const float gain;
  const int prewarm_samples;
  std::atomic<int> processed_blocks{0};
  std::atomic<int> prewarms{0};
  // Times Reset and process of this model ran at once on different threads.
  std::atomic<int> overlaps{0};
  std::atomic<bool> processing{false};
  std::atomic<bool> resetting{false};
  std::atomic<std::thread::id> reset_thread{};
  // (sample rate, block size) of every Reset, in order; written on the resetting thread only.
  std::vector<std::pair<double, int>> resets;
  double** last_input = nullptr;
  double** last_output = nullptr;
  // Called inside process and Reset, so a test can hold a thread within either.
  std::function<void()> on_process;
  std::function<void()> on_reset;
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
  // Gains of the destroyed models, in order of destruction.
  std::vector<float> destroyed;
};
Probe& probe();

// A model-file object of the stub architecture.
nlohmann::json model_file(const nlohmann::json& config, std::vector<float> weights = {},
                          std::optional<double> sample_rate = std::nullopt, const std::string& version = "0.7.0");
} // namespace stub
