#pragma once

#include <array>
#include <vector>

#include "nam/dsp.h"
#include "nam/wavenet/a2_kernels.h"
#include "nam/wavenet/a2_shape.h"

namespace nam::wavenet::a2_fast
{
// The fixed-shape WaveNet with M = 3 or 8 channels. Each layer keeps its input history in a
// power-of-two ring with a mirrored tail, so every tap reads one contiguous run of frames and is
// one matrix product over the whole block. Buffers are frame-major: frame f's channel c at f * M + c;
// matrices are column-major M x M (rows: output channels).
template <int M>
class A2FastModel : public nam::DSP
{
public:
  struct Layer
  {
    int kernel_size = 0;
    int dilation = 0;
    int span = 0; // how far back the oldest tap reads
    std::vector<float> conv_weight;
    std::array<float, M> conv_bias{};
    std::array<float, M> mixin_weight{};
    std::array<float, M * M> layer1x1_weight{};
    std::array<float, M> layer1x1_bias{};
    // ring_size + N frames; frames ring_size .. ring_size + N - 1 repeat frames 0 .. N - 1.
    std::vector<float> ring;
    int ring_size = 0;
    int ring_mask = 0;
    int write_pos = 0;
  };

  explicit A2FastModel(double expected_sample_rate);

  void process(double** input, double** output, int num_frames) override;
  void prewarm() override;
  int GetPrewarmSamples() override { return _prewarm_samples; }
  void SetMaxBufferSize(int maxBufferSize) override;

  // The fastest kernel the CPU runs is chosen at construction; tests and benchmarks compare them.
  // Returns false, keeping the current kernel, for one this model or CPU cannot run.
  bool use_kernel_(Kernel kernel);
  Kernel kernel_() const { return _kernel; }

  std::array<Layer, kLayerCount> _layers;
  std::array<float, M> _rechannel_weight{};
  std::array<float, 16 * M> _head_weight{};
  float _head_bias = 0.0f;
  float _head_scale = 1.0f;
  std::vector<float> _head_ring;
  int _head_ring_size = 0;
  int _head_ring_mask = 0;
  int _head_write_pos = 0;
  std::vector<float> _residual;
  std::vector<float> _head_sum;
  std::vector<float> _layer_out;
  std::vector<float> _input_f;
  std::vector<float> _output_f;
  int _prewarm_samples = 0;

private:
  Kernel _kernel;
};

extern template class A2FastModel<3>;
extern template class A2FastModel<8>;
} // namespace nam::wavenet::a2_fast
