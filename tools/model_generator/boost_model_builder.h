#pragma once

#include "tools/model_generator/boost_chain.h"
#include "tools/model_generator/fixed_shape_model.h"
#include "tools/model_generator/hinge_fit.h"

namespace modelgen
{
// How one fixed-shape WaveNet computes the chain. The residual stream carries three signals:
// Q (a filter's running state), W (the clipper's input) and C (the clipper's output).
//   layers 0-6   input coupling: Q runs through the seven low-pass factors, W collects
//                Q before - Q after at each, which sums to u - lowpass(u);
//   layers 7-8   pre-emphasis: Q = box(W), then W += b (W - box3(Q));
//   layers 9-15  the clipper: one LeakyReLU hinge of W per free slot, summed into C by the 1x1s;
//   layers 16-22 output coupling: C runs through the seven factors while the head collects
//                C after - C before, which sums to -(C - lowpass(C)); the head's taps carry the
//                tone low-pass (negated), its scale the output scale.
// A linear step is a pair of opposite LeakyReLUs (their difference is exactly linear) in the
// 8-channel model, and one LeakyReLU lifted by a bias over the signal's range in the 3-channel one.
struct NetworkLayout
{
  int channels;

  bool pairs() const { return channels >= 8; }
  int linearSlots() const { return pairs() ? 2 : 1; }
  // The head's channels: the last one or two.
  int firstHeadSlot() const { return channels - linearSlots(); }
  int hingeCount() const;
};

// The first and last layer of each block.
constexpr int kInputCouplingLayer = 0;
constexpr int kEmphasisLayer = 7;
constexpr int kFirstClipperLayer = 9;
constexpr int kOutputCouplingLayer = 16;
// The 3-channel model is linear for residual values up to this magnitude.
constexpr double kLinearRange = 16.0;

// Weights that compute the chain with `fit` standing for its shaper. The fit must have
// layout.hingeCount() hinges in all.
FixedShapeModel buildBoostModel(const HingeFit& fit, const BoostChain& chain, const NetworkLayout& layout);
} // namespace modelgen
