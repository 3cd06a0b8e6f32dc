#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "nam/registry.h"
#include "nam/slimmable.h"
#include "nam/wavenet/config.h"

namespace nam::slimmable_wavenet
{
// A WaveNet that can run narrower than it was trained: a size picks one allowed channel count per
// layer array, and a general WaveNet of those widths is cut from the full weights on the control
// thread, then handed to the audio thread, which adopts it at the start of its next block.
class SlimmableWavenet : public nam::DSP, public nam::SlimmableModel
{
public:
  struct StagedSlimModel
  {
    std::shared_ptr<nam::DSP> model;
    std::vector<int> channels;
  };

  // Checks the allowed lists, then builds the full-width model from the unchanged weights.
  SlimmableWavenet(std::vector<wavenet::LayerArrayParams> layer_array_params,
                   std::vector<std::vector<int>> allowed_channels, int in_channels, float head_scale, bool with_head,
                   nlohmann::json condition_dsp_config, std::vector<float> full_weights, double expected_sample_rate);

  void prewarm() override;
  void process(double** input, double** output, int num_frames) override;
  // The inner models prewarm themselves when they are reset.
  int GetPrewarmSamples() override { return 0; }
  void Reset(double sampleRate, int maxBufferSize) override;
  void SetPrewarmOnReset(bool prewarm) override;

  // Control thread only: builds and prewarms the model for the size there, then publishes it.
  void SetSlimmableSize(double size) override;
  std::vector<double> GetSlimmableSizeBreakpoints() const override;

  std::unique_ptr<nam::DSP> _create_wavenet_for_channels(const std::vector<int>& channels);
  void _pending_clear_release();

  std::vector<wavenet::LayerArrayParams> _layer_array_params;
  std::vector<std::vector<int>> _allowed_channels;
  int _wavenet_in_channels;
  float _head_scale;
  bool _with_head;
  nlohmann::json _condition_dsp_config;
  std::vector<float> _full_weights;
  // Owned by the thread that runs process.
  std::shared_ptr<nam::DSP> _active_model;
  // Only through the atomic shared-pointer operations.
  std::shared_ptr<StagedSlimModel> _staged;
  std::vector<int> _active_channels;
  int _reset_max_buffer_size = 0;
  double _reset_sample_rate = 0.0;

private:
  std::vector<int> channels_for_size(double size) const;
  void free_handed_back();

  // Control side. process changes the active model at any time, so SetSlimmableSize decides from
  // its own record of what it published: the channels of the last model handed over (running, or
  // staged and waiting) and the channels that ran when it was staged.
  std::mutex _control_mutex;
  std::vector<int> _published_channels;
  std::vector<int> _channels_before_publish;
  // Every staged record stays referenced here. process swaps the model it replaces into the
  // record it adopts, so the last reference to a retired model is always dropped on this side.
  std::vector<std::shared_ptr<StagedSlimModel>> _handed_over;
};

// The "WaveNet" configuration whose layer arrays name the slimming method.
class SlimmableWavenetConfig : public nam::ModelConfig
{
public:
  SlimmableWavenetConfig(nlohmann::json config, double expected_sample_rate)
  : _config(std::move(config))
  , _expected_sample_rate(expected_sample_rate)
  {
  }
  // Uses the rate passed here, not the stored one.
  std::unique_ptr<nam::DSP> create(std::vector<float> weights, double expected_sample_rate) override;

  nlohmann::json _config;
  double _expected_sample_rate;
};
} // namespace nam::slimmable_wavenet
