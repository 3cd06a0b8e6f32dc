#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <Eigen/Dense>

#include "nam/dsp.h"
#include "nam/wavenet/config.h"
#include "nam/wavenet/head.h"
#include "nam/wavenet/layer.h"

namespace nam::wavenet
{
// The general WaveNet: any chain of layer arrays, an optional post-stack head and an optional
// condition model, computed block by block in single precision.
class WaveNet : public nam::DSP
{
public:
  // Builds every stage and reads all weights (the last float is the head scale). Throws
  // std::runtime_error for inconsistent shapes and weight counts, std::invalid_argument from the
  // layer arrays.
  WaveNet(int in_channels, const std::vector<LayerArrayParams>& layer_array_params, float head_scale, bool with_head,
          std::optional<HeadParams> head_params, std::vector<float> weights, std::unique_ptr<nam::DSP> condition_dsp,
          double expected_sample_rate);
  WaveNet(const WaveNet&) = delete;
  WaveNet& operator=(const WaveNet&) = delete;

  // A block longer than the last SetMaxBufferSize first re-sizes the model (clearing its history),
  // as the fixed-shape model does.
  void process(double** input, double** output, int num_frames) override;
  int GetPrewarmSamples() override { return _prewarm_samples; }
  void SetPrewarmOnReset(bool prewarm) override;
  void SetMaxBufferSize(int maxBufferSize) override;

  virtual void _process_condition(int num_frames);
  virtual void _set_condition_array(double** input, int num_frames);
  virtual int _get_condition_dim() const { return _in_channels; }

  Eigen::MatrixXf _condition_input;
  Eigen::MatrixXf _condition_output;
  std::unique_ptr<nam::DSP> _condition_dsp;
  std::vector<std::vector<double>> _condition_input_buffers;
  std::vector<std::vector<double>> _condition_output_buffers;
  std::vector<double*> _condition_input_ptrs;
  std::vector<double*> _condition_output_ptrs;
  std::vector<detail::LayerArray> _layer_arrays;
  float _head_scale;
  std::unique_ptr<detail::Head> _post_stack_head;
  Eigen::MatrixXf _post_stack_head_input;
  int _prewarm_samples = 0;
};
} // namespace nam::wavenet
