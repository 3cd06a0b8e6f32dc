/*
 * Lays out and serialises the parameters of a fixed-shape WaveNet. forEachParameter fixes the one
 * stream order: rechannel, then for each layer conv, convBias, mixin, layer1x1 and layer1x1Bias,
 * then head, headBias and headScale. weightCount, fromWeightStream and weightStream all walk a
 * model through it. Kernel sizes and dilations come from the fixed tables in zeros and are not
 * part of the stream.
 */
#include "tools/model_generator/fixed_shape_model.h"

#include <stdexcept>
#include <string>

namespace modelgen
{
namespace
{
// Visits every parameter in stream order, so reading and writing cannot drift apart.
template <typename Model, typename Visit>
void forEachParameter(Model& model, Visit visit)
{
  for (auto& w : model.rechannel)
    visit(w);
  for (auto& layer : model.layers)
  {
    for (auto& w : layer.conv)
      visit(w);
    for (auto& w : layer.convBias)
      visit(w);
    for (auto& w : layer.mixin)
      visit(w);
    for (auto& w : layer.layer1x1)
      visit(w);
    for (auto& w : layer.layer1x1Bias)
      visit(w);
  }
  for (auto& w : model.head)
    visit(w);
  visit(model.headBias);
  visit(model.headScale);
}
} // namespace

FixedShapeModel FixedShapeModel::zeros(int channels)
{
  FixedShapeModel model;
  const size_t m = static_cast<size_t>(channels);
  model.channels = channels;
  model.rechannel.assign(m, 0.0f);
  for (int i = 0; i < kFixedShapeLayers; ++i)
  {
    FixedShapeLayer& layer = model.layers[i];
    layer.kernelSize = kFixedKernelSizes[i];
    layer.dilation = kFixedDilations[i];
    layer.conv.assign(m * m * layer.kernelSize, 0.0f);
    layer.convBias.assign(m, 0.0f);
    layer.mixin.assign(m, 0.0f);
    layer.layer1x1.assign(m * m, 0.0f);
    layer.layer1x1Bias.assign(m, 0.0f);
  }
  // headBias and headScale keep their defaults, 0 and 1.
  model.head.assign(m * kFixedHeadTaps, 0.0f);
  return model;
}

int FixedShapeModel::weightCount(int channels)
{
  // The count comes from visiting a zero model of the right size, so it follows the layout in
  // zeros: M rechannel weights, then per layer M*M*kernelSize + M*M + 3M, then 16M head weights
  // and two scalars.
  const FixedShapeModel model = zeros(channels);
  int count = 0;
  forEachParameter(model, [&](float) { ++count; });
  return count;
}

FixedShapeModel FixedShapeModel::fromWeightStream(int channels, const std::vector<float>& weights)
{
  if (static_cast<int>(weights.size()) != weightCount(channels))
    throw std::runtime_error("expected " + std::to_string(weightCount(channels)) + " weights for "
                             + std::to_string(channels) + " channels, got "
                             + std::to_string(weights.size()));
  FixedShapeModel model = zeros(channels);
  size_t next = 0;
  forEachParameter(model, [&](float& w) { w = weights[next++]; });
  return model;
}

std::vector<float> FixedShapeModel::weightStream() const
{
  std::vector<float> stream;
  forEachParameter(*this, [&](float w) { stream.push_back(w); });
  return stream;
}
} // namespace modelgen
