#include "tools/model_generator/boost_chain.h"

#include <cmath>

namespace modelgen
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// Two identical one-pole low-passes, truncated to 16 taps and renormalised to unity at DC: a
// gentle treble roll-off with almost no delay, like the RC stage of a pedal.
std::array<double, BoostChain::kToneTaps> toneLowPass()
{
  // Each pole gives half the attenuation at the corner: solve (1-a)^2 / (1 - 2a cos w + a^2) = r.
  const double w = 2.0 * kPi * BoostChain::kToneCornerHz / BoostChain::kSampleRate;
  const double r = std::pow(10.0, -3.0 / 20.0);
  const double qa = 1.0 - r;
  const double qb = -2.0 + 2.0 * r * std::cos(w);
  const double a = (-qb - std::sqrt(qb * qb - 4.0 * qa * qa)) / (2.0 * qa);
  std::array<double, BoostChain::kToneTaps> taps{};
  double sum = 0.0;
  for (int n = 0; n < BoostChain::kToneTaps; ++n)
  {
    taps[n] = (n + 1) * std::pow(a, n);
    sum += taps[n];
  }
  for (double& t : taps)
    t /= sum;
  return taps;
}
} // namespace

BoostChain::BoostChain(double gain)
: _gain(gain)
, _drive(std::pow(10.0, kMaxDriveDb * (gain - 1.0) / 9.0 / 20.0))
, _tone(toneLowPass())
{
  // The clipper never leaves (-kNegativeCeiling, 1), so this bound holds for any input.
  double absSum = 0.0;
  for (double t : _tone)
    absSum += std::fabs(t);
  _output_scale = std::pow(10.0, kPeakCeilingDb / 20.0) / (kNegativeCeiling * absSum);
}

double BoostChain::clip(double x)
{
  return x >= 0.0 ? std::tanh(x) : kNegativeCeiling * std::tanh(x / kNegativeCeiling);
}

double BoostChain::clipCurvature(double x)
{
  const double k = x >= 0.0 ? 1.0 : kNegativeCeiling;
  const double t = std::tanh(x / k);
  return -2.0 * t * (1.0 - t * t) / k;
}

std::vector<double> BoostChain::process(const std::vector<double>& input) const
{
  std::vector<double> clipped(input.size());
  for (size_t i = 0; i < input.size(); ++i)
    clipped[i] = shaper(input[i]);
  std::vector<double> out(input.size());
  for (size_t i = 0; i < input.size(); ++i)
  {
    double acc = 0.0;
    for (int n = 0; n < kToneTaps && n <= static_cast<int>(i); ++n)
      acc += _tone[n] * clipped[i - n];
    out[i] = _output_scale * acc;
  }
  return out;
}
} // namespace modelgen
