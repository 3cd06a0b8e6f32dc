/*
 * Implements the stub architecture: parse, given to nam::ConfigParserHelper under kArchitecture,
 * reads the config into a StubConfig, and its create checks the weight count and builds a
 * RecordingModel that multiplies channel 0 by gain. Parse and create both write what they received
 * into the single Probe returned by probe() before checking anything, so a test can still see what
 * a rejected load was given. RecordingModel uses its atomic flags to count the times Reset and
 * process run at once on different threads.
 */
#include "stub_model.h"

#include <stdexcept>

#include "nam/registry.h"

namespace stub
{
namespace
{
class StubConfig : public nam::ModelConfig
{
public:
  StubConfig(float gain, int prewarm_samples, std::size_t weight_count, int in_channels, int out_channels)
  : gain(gain)
  , prewarm_samples(prewarm_samples)
  , weight_count(weight_count)
  , in_channels(in_channels)
  , out_channels(out_channels)
  {
  }

  std::unique_ptr<nam::DSP> create(std::vector<float> weights, double expected_sample_rate) override
  {
    // Recorded before the weight check, so a create that throws still leaves its call count,
    // weights and rate in the probe.
    probe().creates++;
    probe().weights = weights;
    probe().create_rate = expected_sample_rate;
    // With no "weight_count" in the config the parser passes 0, so only an empty weight list is
    // accepted.
    if (weights.size() != weight_count)
      throw std::runtime_error("TestRecordingModel: wrong number of weights");
    return std::make_unique<RecordingModel>(gain, prewarm_samples, expected_sample_rate, in_channels, out_channels);
  }

  float gain;
  int prewarm_samples;
  std::size_t weight_count;
  int in_channels;
  int out_channels;
};

std::unique_ptr<nam::ModelConfig> parse(const nlohmann::json& config, double expected_sample_rate)
{
  probe().parses++;
  probe().config = config;
  probe().parse_rate = expected_sample_rate;
  if (config.value("reject", false))
    throw std::runtime_error("TestRecordingModel: config rejected");
  return std::make_unique<StubConfig>(config.value("gain", 1.0f), config.value("prewarm_samples", 0),
                                      config.value("weight_count", std::size_t{0}), config.value("in_channels", 1),
                                      config.value("out_channels", 1));
}

const nam::ConfigParserHelper registration(kArchitecture, parse);
} // namespace

RecordingModel::RecordingModel(float gain, int prewarm_samples, double expected_sample_rate, int in_channels,
                               int out_channels)
: nam::DSP(in_channels, out_channels, expected_sample_rate)
, gain(gain)
, prewarm_samples(prewarm_samples)
{
}

RecordingModel::~RecordingModel()
{
  probe().destroyed.push_back(gain);
}

void RecordingModel::prewarm()
{
  prewarms++;
  nam::DSP::prewarm();
}

void RecordingModel::Reset(double sampleRate, int maxBufferSize)
{
  if (processing)
    overlaps++;
  // The thread id is stored before resetting turns true, so a process call that sees the flag
  // compares against this Reset's thread.
  reset_thread = std::this_thread::get_id();
  resetting = true;
  resets.emplace_back(sampleRate, maxBufferSize);
  if (on_reset)
    on_reset();
  nam::DSP::Reset(sampleRate, maxBufferSize);
  resetting = false;
}

void RecordingModel::process(double** input, double** output, int num_frames)
{
  // Reset's own prewarm runs process on the resetting thread: that is no overlap.
  if (resetting && reset_thread.load() != std::this_thread::get_id())
    overlaps++;
  processing = true;
  last_input = input;
  last_output = output;
  if (on_process)
    on_process();
  // Only channel 0 is written; any further output channels keep whatever they held.
  for (int i = 0; i < num_frames; ++i)
    output[0][i] = gain * input[0][i];
  processed_blocks++;
  processing = false;
}

Probe& probe()
{
  // One function-local instance, made on the first call, is shared by every parse, create and
  // destructor in the process.
  static Probe instance;
  return instance;
}

nlohmann::json model_file(const nlohmann::json& config, std::vector<float> weights, std::optional<double> sample_rate,
                          const std::string& version)
{
  nlohmann::json file{{"version", version}, {"architecture", kArchitecture}, {"config", config}, {"weights", weights}};
  if (sample_rate)
    file["sample_rate"] = *sample_rate;
  return file;
}
} // namespace stub
