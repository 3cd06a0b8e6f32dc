#include "tools/model_generator/boost_model_set.h"

#include "tools/model_generator/fixed_shape_evaluator.h"
#include "tools/model_generator/hinge_fit.h"
#include "tools/model_generator/signal_measures.h"
#include "tools/model_generator/test_signals.h"

namespace modelgen
{
FittedSubmodel fitSubmodel(const BoostChain& chain, int channels)
{
  HingeFitProblem problem;
  problem.target = [&](double u) { return chain.shaper(u); };
  problem.curvature = [&](double u) { return chain.shaperCurvature(u); };
  problem.range = kFitRange;
  problem.overRangeWeight = kOverRangeWeight;

  // Try every way of sharing the channels between the two sides; keep the best fit.
  bool found = false;
  ChannelSplit bestSplit{channels, 1};
  HingeFitResult best;
  for (int positive = 1; positive < channels; ++positive)
  {
    const ChannelSplit split{channels, positive};
    problem.hingesBelow = split.hingesBelow();
    problem.hingesAbove = split.hingesAbove();
    HingeFitResult result = fitHinges(problem);
    if (!found || result.errorDb < best.errorDb)
    {
      found = true;
      best = result;
      bestSplit = split;
    }
  }
  FittedSubmodel fitted{bestSplit, buildBoostModel(best.fit, chain, bestSplit), best.errorDb, 0.0, 0.0};
  const std::vector<double> sweep = levelSweep();
  const std::vector<double> played = evaluatePrewarmedFixedShape(fitted.model, sweep);
  fitted.sweepErrorDb = errorDb(played, chain.process(sweep));
  fitted.sweepLevelDb = rmsDb(played);
  return fitted;
}

BoostModelSet generateBoostModelSet(double gain)
{
  const BoostChain chain(gain);
  BoostModelSet set{chain, fitSubmodel(chain, 3), fitSubmodel(chain, 8), 0.0};
  set.loudnessDb = set.large.sweepLevelDb;
  return set;
}
} // namespace modelgen
