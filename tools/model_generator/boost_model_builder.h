#pragma once

#include "tools/model_generator/boost_chain.h"
#include "tools/model_generator/fixed_shape_model.h"
#include "tools/model_generator/hinge_fit.h"

namespace modelgen
{
// How the M x 23 activations are shared out. Every activation is one hinge of the input, read
// through the layer's mixin. The head adds the channels with weight +1 or -1 (times the tone
// taps), so a channel's hinges all bend one way: `positiveChannels` channels carry the convex
// hinges below zero, the others the concave ones above. Layer 0 of channel 0 (positive) and of the
// last channel (negative) hold LeakyReLU(k u) and LeakyReLU(-k u), whose difference is the fit's
// linear part.
struct ChannelSplit
{
  int channels;
  int positiveChannels;

  int hingesBelow() const { return kFixedShapeLayers * positiveChannels - 1; }
  int hingesAbove() const { return kFixedShapeLayers * (channels - positiveChannels) - 1; }
};

// Weights that compute outputScale * tone(fit(u)): the head's taps are the tone low-pass, the head
// bias carries the fit's constant, the head scale the chain's output scale. The fit must have
// exactly split.hingesBelow() and split.hingesAbove() hinges.
FixedShapeModel buildBoostModel(const HingeFit& fit, const BoostChain& chain, const ChannelSplit& split);
} // namespace modelgen
