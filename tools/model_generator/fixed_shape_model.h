#pragma once

#include <array>
#include <vector>

#include "nam/wavenet/a2_shape.h"

namespace modelgen
{
// The fixed 23-layer WaveNet shape that the runtime's fast path serves.
constexpr int kFixedShapeLayers = nam::wavenet::a2_fast::kLayerCount;
inline constexpr const auto& kFixedKernelSizes = nam::wavenet::a2_fast::kKernelSizes;
inline constexpr const auto& kFixedDilations = nam::wavenet::a2_fast::kDilations;
constexpr int kFixedHeadTaps = 16;

struct FixedShapeLayer
{
  int kernelSize = 0;
  int dilation = 0;
  // Index ((out * M) + in) * kernelSize + tap; tap 0 is the oldest frame.
  std::vector<float> conv;
  std::vector<float> convBias;
  std::vector<float> mixin;
  // Index out * M + in.
  std::vector<float> layer1x1;
  std::vector<float> layer1x1Bias;
};

// All parameters of one fixed-shape WaveNet with M channels, laid out as the weight stream
// orders them.
struct FixedShapeModel
{
  int channels = 0;
  std::vector<float> rechannel;
  std::array<FixedShapeLayer, kFixedShapeLayers> layers;
  // Index in * 16 + tap; tap 15 multiplies the current frame.
  std::vector<float> head;
  float headBias = 0.0f;
  float headScale = 1.0f;

  static FixedShapeModel zeros(int channels);
  // Throws std::runtime_error when the stream's length does not fit the channel count.
  static FixedShapeModel fromWeightStream(int channels, const std::vector<float>& weights);
  std::vector<float> weightStream() const;
  static int weightCount(int channels);
};
} // namespace modelgen
