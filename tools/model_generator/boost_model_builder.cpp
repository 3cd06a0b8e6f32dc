#include "tools/model_generator/boost_model_builder.h"

#include <cmath>
#include <stdexcept>

namespace modelgen
{
namespace
{
// LeakyReLU(z) - LeakyReLU(-z) = (1 + slope) z.
constexpr double kPairGain = 1.0 + static_cast<double>(0.01f);

enum Residual
{
  kQ = 0,
  kW = 1,
  kC = 2
};

// One tap of a layer's convolution: residual channel, frames back (a multiple of the dilation),
// weight.
struct Tap
{
  int channel;
  int back;
  double weight;
};

class Assembler
{
public:
  Assembler(FixedShapeModel& model, const NetworkLayout& layout) : _model(model), _layout(layout) {}

  // z = sum of taps, computed linearly in `slot` (and the next slot for a pair); z times each gain
  // is added to its residual channel.
  void linear(int layer, int slot, const std::vector<Tap>& taps, const std::vector<std::pair<int, double>>& targets)
  {
    FixedShapeLayer& l = _model.layers[layer];
    const int m = _model.channels;
    const int k = l.kernelSize;
    double reach = 0.0;
    for (const Tap& tap : taps)
    {
      const int index = k - 1 - tap.back / l.dilation;
      if (tap.back % l.dilation != 0 || index < 0)
        throw std::runtime_error("tap outside the layer's kernel");
      l.conv[(slot * m + tap.channel) * k + index] += static_cast<float>(tap.weight);
      reach += std::fabs(tap.weight);
    }
    if (_layout.pairs())
    {
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < k; ++j)
          l.conv[((slot + 1) * m + i) * k + j] = -l.conv[(slot * m + i) * k + j];
      for (const auto& [target, gain] : targets)
      {
        l.layer1x1[target * m + slot] += static_cast<float>(gain / kPairGain);
        l.layer1x1[target * m + slot + 1] -= static_cast<float>(gain / kPairGain);
      }
      return;
    }
    const float lift = static_cast<float>(2.0 * kLinearRange * std::max(reach, 1.0));
    l.convBias[slot] = lift;
    _lifts[layer] = lift;
    for (const auto& [target, gain] : targets)
    {
      l.layer1x1[target * m + slot] += static_cast<float>(gain);
      l.layer1x1Bias[target] -= static_cast<float>(gain) * lift;
    }
  }

  // coefficient * LeakyReLU(sign * (W - position)) added to C.
  void hinge(int layer, int slot, double position, double sign, double coefficient)
  {
    FixedShapeLayer& l = _model.layers[layer];
    const int m = _model.channels;
    l.conv[(slot * m + kW) * l.kernelSize + l.kernelSize - 1] = static_cast<float>(sign);
    l.convBias[slot] = static_cast<float>(-sign * position);
    l.layer1x1[kC * m + slot] = static_cast<float>(coefficient);
  }

  // Sum of the biases lifting the head slot's activations (3-channel model only).
  double headLift() const
  {
    double sum = 0.0;
    for (int layer = kOutputCouplingLayer; layer < kFixedShapeLayers; ++layer)
      sum += _lifts[layer];
    return sum;
  }

private:
  FixedShapeModel& _model;
  const NetworkLayout& _layout;
  std::array<double, kFixedShapeLayers> _lifts{};
};

// Factor taps as conv taps on `channel`, minus the current frame: (factor - 1) * channel.
std::vector<Tap> factorMinusOne(const FactoredHighPass::Factor& factor, int dilation, int channel)
{
  std::vector<Tap> taps;
  for (int j = 0; j < FactoredHighPass::kTaps; ++j)
    taps.push_back({channel, j * dilation, factor[j] - (j == 0 ? 1.0 : 0.0)});
  return taps;
}
} // namespace

int NetworkLayout::hingeCount() const
{
  const int clipperLayers = kOutputCouplingLayer - kFirstClipperLayer;
  return clipperLayers * firstHeadSlot() - linearSlots();
}

FixedShapeModel buildBoostModel(const HingeFit& fit, const BoostChain& chain, const NetworkLayout& layout)
{
  if (static_cast<int>(fit.below.size() + fit.above.size()) != layout.hingeCount())
    throw std::runtime_error("hinge count does not match the layout");
  FixedShapeModel model = FixedShapeModel::zeros(layout.channels);
  Assembler assemble(model, layout);
  model.rechannel[kQ] = 1.0f;

  for (int i = 0; i < FactoredHighPass::kFactors; ++i)
    assemble.linear(kInputCouplingLayer + i, 0,
                    factorMinusOne(chain.inputCoupling().factors()[i], FactoredHighPass::dilation(i), kQ),
                    {{kQ, 1.0}, {kW, -1.0}});

  std::vector<Tap> box{{kQ, 0, -1.0}};
  for (int j = 0; j < BoostChain::kEmphasisTaps; ++j)
    box.push_back({kW, j, BoostChain::emphasisBox()[j]});
  assemble.linear(kEmphasisLayer, 0, box, {{kQ, 1.0}});
  std::vector<Tap> lift{{kW, 0, BoostChain::kEmphasis}};
  for (int j = 0; j < BoostChain::kEmphasisTaps; ++j)
    lift.push_back({kQ, 3 * j, -BoostChain::kEmphasis * BoostChain::emphasisBox()[j]});
  assemble.linear(kEmphasisLayer + 1, 0, lift, {{kW, 1.0}});

  assemble.linear(kFirstClipperLayer, 0, {{kW, 0, 1.0}}, {{kC, fit.linear}});
  model.layers[kFirstClipperLayer].layer1x1Bias[kC] += static_cast<float>(fit.constant);
  // Hinges go across the layers first, so the few a fit may leave at zero (far out on the flat
  // parts) do not empty a whole layer.
  std::vector<std::pair<int, int>> places;
  for (int slot = 0; slot < layout.firstHeadSlot(); ++slot)
    for (int layer = kFirstClipperLayer; layer < kOutputCouplingLayer; ++layer)
      if (layer != kFirstClipperLayer || slot >= layout.linearSlots())
        places.emplace_back(layer, slot);
  size_t next = 0;
  for (const HingeFit::Hinge& h : fit.below)
  {
    assemble.hinge(places[next].first, places[next].second, h.position, -1.0, h.coefficient);
    ++next;
  }
  for (const HingeFit::Hinge& h : fit.above)
  {
    assemble.hinge(places[next].first, places[next].second, h.position, 1.0, h.coefficient);
    ++next;
  }

  const int head = layout.firstHeadSlot();
  for (int i = 0; i < FactoredHighPass::kFactors; ++i)
    assemble.linear(kOutputCouplingLayer + i, head,
                    factorMinusOne(chain.outputCoupling().factors()[i], FactoredHighPass::dilation(i), kC),
                    {{kC, 1.0}});

  // The head sums the slot's activations over the output layers, -(C - lowpass(C)) in all; its taps
  // negate that and apply the tone.
  double toneSum = 0.0;
  for (int tap = 0; tap < kFixedHeadTaps; ++tap)
  {
    const double t = -chain.toneTaps()[kFixedHeadTaps - 1 - tap];
    toneSum += static_cast<float>(t);
    if (layout.pairs())
    {
      model.head[head * kFixedHeadTaps + tap] = static_cast<float>(t / kPairGain);
      model.head[(head + 1) * kFixedHeadTaps + tap] = static_cast<float>(-t / kPairGain);
    }
    else
      model.head[head * kFixedHeadTaps + tap] = static_cast<float>(t);
  }
  model.headBias = layout.pairs() ? 0.0f : static_cast<float>(-toneSum * assemble.headLift());
  model.headScale = static_cast<float>(chain.outputScale());
  return model;
}
} // namespace modelgen
