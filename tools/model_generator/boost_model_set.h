#pragma once

#include "tools/model_generator/boost_chain.h"
#include "tools/model_generator/boost_model_builder.h"
#include "tools/model_generator/fixed_shape_model.h"

namespace modelgen
{
struct FittedSubmodel
{
  NetworkLayout layout;
  int hingesBelow;
  int hingesAbove;
  FixedShapeModel model;
  // Weighted least-squares error of the clipper fit over the fitted input range.
  double fitErrorDb;
  // The model's output against the reference chain on the fit test set, and on the level sweep;
  // the sweep's RMS (dBFS).
  double testSetErrorDb;
  double sweepErrorDb;
  double sweepLevelDb;
};

// Everything one model file holds: the chain of one gain setting and its two WaveNets.
struct BoostModelSet
{
  BoostChain chain;
  FittedSubmodel small; // 3 channels
  FittedSubmodel large; // 8 channels, the one the plug-in plays
  // RMS of the large model's output for the level sweep, dBFS.
  double loudnessDb;
};

// Clipper inputs the fit covers: twice a full-scale input lifted by the whole pre-emphasis
// (1 + 2b); beyond it the fit's outermost slopes go on, and the drive has long saturated.
constexpr double kFitRange = 2.0 * (1.0 + 2.0 * BoostChain::kEmphasis);
constexpr double kOverRangeWeight = 0.1;

FittedSubmodel fitSubmodel(const BoostChain& chain, int channels);
BoostModelSet generateBoostModelSet(double gain);
} // namespace modelgen
