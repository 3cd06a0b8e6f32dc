#pragma once

#include <atomic>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "nam/registry.h"
#include "nam/slimmable.h"

namespace nam
{
namespace container
{
struct Submodel
{
  double max_value;
  std::unique_ptr<DSP> model;
};

// Several complete models, one per range of sizes; the one chosen by the last SetSlimmableSize
// (the last one until then) processes audio.
class ContainerModel : public DSP, public SlimmableModel
{
public:
  ContainerModel(std::vector<Submodel> submodels, double expected_sample_rate);
  ~ContainerModel() override;

  void prewarm() override;
  void process(double** input, double** output, int num_frames) override;
  int GetPrewarmSamples() override;
  // Prepares the active submodel only.
  void Reset(double sampleRate, int maxBufferSize) override;
  void SetPrewarmOnReset(bool prewarm) override;

  // Prepares the chosen submodel on the calling thread, then hands it to the audio thread.
  void SetSlimmableSize(double size) override;
  std::vector<double> GetSlimmableSizeBreakpoints() const override;

  std::vector<Submodel> _submodels;
  std::atomic<std::size_t> _active_index;

private:
  static constexpr std::size_t kIdle = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t kClaiming = kIdle - 1;
  class ProcessingClaim;

  void wait_until_not_processing(std::size_t index) const;

  std::mutex _mutex;
  // The submodel a processing call is inside, kClaiming while it picks one, else kIdle.
  std::atomic<std::size_t> _processing_index{kIdle};
};

class ContainerConfig : public ModelConfig
{
public:
  explicit ContainerConfig(nlohmann::json config) : _config(std::move(config)) {}
  // Loads every submodel through the registry; the container itself has no weights.
  std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) override;

  nlohmann::json _config;
};

std::unique_ptr<ModelConfig> create_config(const nlohmann::json& config, double expected_sample_rate);
} // namespace container
} // namespace nam
