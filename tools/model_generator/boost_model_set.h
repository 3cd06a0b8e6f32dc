#pragma once

#include "tools/model_generator/boost_chain.h"
#include "tools/model_generator/boost_model_builder.h"
#include "tools/model_generator/fixed_shape_model.h"

namespace modelgen
{
struct FittedSubmodel
{
  ChannelSplit split;
  FixedShapeModel model;
  // Weighted least-squares error of the clipper fit over the fitted input range.
  double fitErrorDb;
  // The model's output against the reference chain on the level sweep, and its RMS (dBFS).
  double sweepErrorDb;
  double sweepLevelDb;
};

// Everything one model file holds: the chain of one gain setting and its two fitted WaveNets.
struct BoostModelSet
{
  BoostChain chain;
  FittedSubmodel small; // 3 channels
  FittedSubmodel large; // 8 channels, the one the plug-in plays
  // RMS of the large model's output for the level sweep, dBFS.
  double loudnessDb;
};

// Inputs the fit covers: up to +12 dB over full scale, the most the plug-in's input level adds.
constexpr double kFitRange = 4.0;
constexpr double kOverRangeWeight = 0.1;

FittedSubmodel fitSubmodel(const BoostChain& chain, int channels);
BoostModelSet generateBoostModelSet(double gain);
} // namespace modelgen
