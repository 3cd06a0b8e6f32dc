/*
 * Fits the two WaveNets of one gain setting and measures them against the reference chain.
 * fitSubmodel fits the chain's shaper once for each split of the layout's hinges between the two
 * sides of zero and builds a model from the lowest-error fit. It then plays the fit test set and
 * the level sweep through that model, prewarmed, and compares the result with chain.process.
 * generateBoostModelSet does this for 3 and 8 channels.
 */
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
  problem.target = [&](double w) { return chain.shaper(w); };
  problem.curvature = [&](double w) { return chain.shaperCurvature(w); };
  problem.range = kFitRange;
  problem.overRangeWeight = kOverRangeWeight;

  // Try every way of sharing the hinges between the two sides; keep the best fit.
  const NetworkLayout layout{channels};
  const int hinges = layout.hingeCount();
  bool found = false;
  int bestBelow = 1;
  HingeFitResult best;
  // Every split leaves at least one hinge on each side; five hinges give 1+4, 2+3, 3+2 and 4+1.
  // Because the comparison is strict, an equal error keeps the earlier split.
  for (int below = 1; below < hinges; ++below)
  {
    problem.hingesBelow = below;
    problem.hingesAbove = hinges - below;
    HingeFitResult result = fitHinges(problem);
    if (!found || result.errorDb < best.errorDb)
    {
      found = true;
      best = result;
      bestBelow = below;
    }
  }
  FittedSubmodel fitted{layout, bestBelow, hinges - bestBelow, buildBoostModel(best.fit, chain, layout),
                        best.errorDb, 0.0, 0.0, 0.0};
  const std::vector<double> set = fitTestSet();
  fitted.testSetErrorDb = errorDb(evaluatePrewarmedFixedShape(fitted.model, set), chain.process(set));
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
