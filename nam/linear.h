#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include "nam/dsp.h"
#include "nam/linear_fft.h"
#include "nam/registry.h"

namespace nam
{
namespace linear
{
enum class LinearImplementation
{
  Auto = 0,
  Direct = 1,
  PartitionedFFT = 2,
};
} // namespace linear

// A FIR filter: y[t] = bias + sum over k of tap[k] * x[t - k], input channel c feeding output
// channel c. Two engines compute it: one dot product per sample, or, for long filters, the first
// partition of taps directly and the rest by partitioned FFT convolution, without latency.
class Linear : public Buffer
{
public:
  // weights: receptive_field taps in file order, then the bias when there is one.
  Linear(int in_channels, int out_channels, int receptive_field, bool bias, const std::vector<float>& weights,
         linear::LinearImplementation implementation, double expected_sample_rate);

  void process(double** input, double** output, int num_frames) override;
  // Sizes the buffers for blocks of up to maxBufferSize and re-selects the engine; the FFT engine
  // restarts its tail from silence, the input history stays unless it has to grow.
  void SetMaxBufferSize(int maxBufferSize) override;
  void _configure_fft_state();

  // Reversed: entry 0 multiplies the oldest sample of the window.
  Eigen::VectorXf _weight;
  Eigen::VectorXf _fft_direct_weight;
  float _bias = 0.0f;
  std::vector<float> _raw_weights;
  linear::LinearImplementation _implementation;
  linear::LinearImplementation _engine = linear::LinearImplementation::Direct;
  std::unique_ptr<LinearFFTState> _fft_state;

private:
  void select_engine();
  void process_direct(double** output, int num_frames, std::int64_t position);
  void process_fft(double** output, int num_frames, std::int64_t position);
};

namespace linear
{
struct LinearConfig : public ModelConfig
{
  int receptive_field = 0;
  bool bias = false;
  int in_channels = 1;
  int out_channels = 1;
  LinearImplementation implementation = LinearImplementation::Auto;

  std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) override;
};

// The parser registered under "Linear".
std::unique_ptr<ModelConfig> create_config(const nlohmann::json& config, double expected_sample_rate);
} // namespace linear
} // namespace nam
