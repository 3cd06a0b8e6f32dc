/*
 * Computes the reference boost chain on whole buffers, starting from silence. The constructor
 * turns the gain into drive and output scale, builds the tone taps, and points at two coupling
 * filters built once and shared by every chain. processWith runs preFilter, the given shaper on
 * each sample, the tone FIR, output coupling and the scale; process passes the chain's own shaper.
 * Coefficients a model holds are rounded through float.
 */
#include "tools/model_generator/boost_chain.h"

#include <cmath>

namespace modelgen
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// kTonePoles identical one-pole low-passes, truncated to 16 taps and renormalised to unity at DC: a
// treble roll-off with almost no delay, like the RC stages of a pedal.
std::array<double, BoostChain::kToneTaps> toneLowPass()
{
  // Each pole gives an equal share of the 3 dB at the corner: (1-a)^2 / (1 - 2a cos w + a^2) = r.
  const double w = 2.0 * kPi * BoostChain::kToneCornerHz / BoostChain::kSampleRate;
  // The power gain per pole is 10^(-3 × 2 / 20 / 3) = 10^-0.1, about 0.794.
  const double r = std::pow(10.0, -3.0 / 20.0 * 2.0 / BoostChain::kTonePoles);
  const double qa = 1.0 - r;
  const double qb = -2.0 + 2.0 * r * std::cos(w);
  // Expanding the equation above gives qa a² + qb a + qa = 0, whose two roots are reciprocals; the
  // minus sign takes the one inside the unit circle, the stable pole.
  const double a = (-qb - std::sqrt(qb * qb - 4.0 * qa * qa)) / (2.0 * qa);
  std::array<double, BoostChain::kToneTaps> taps{};
  taps[0] = 1.0;
  // Each pass runs y[n] = x[n] + a y[n-1] over the impulse in place, so one pass leaves a^n and
  // three passes cascade the three poles.
  for (int pole = 0; pole < BoostChain::kTonePoles; ++pole)
    for (int n = 1; n < BoostChain::kToneTaps; ++n)
      taps[n] += a * taps[n - 1];
  // Dividing by the sum restores unity at DC, which is lost both to truncation and to the missing
  // (1 - a) gain of each pole.
  double sum = 0.0;
  for (double t : taps)
    sum += t;
  // Float taps: what the head holds.
  for (double& t : taps)
    t = static_cast<float>(t / sum);
  return taps;
}

template <size_t N>
std::vector<double> fir(const std::vector<double>& x, const std::array<double, N>& taps, size_t spacing)
{
  std::vector<double> y(x.size(), 0.0);
  for (size_t t = 0; t < x.size(); ++t)
    for (size_t j = 0; j < N && j * spacing <= t; ++j)
      y[t] += taps[j] * x[t - j * spacing];
  return y;
}
} // namespace

const std::array<double, BoostChain::kEmphasisTaps>& BoostChain::emphasisBox()
{
  static const std::array<double, kEmphasisTaps> box = [] {
    std::array<double, kEmphasisTaps> b{};
    b.fill(static_cast<float>(1.0 / kEmphasisTaps));
    return b;
  }();
  return box;
}

// At gain 10 the exponent is 6 × 9 / 9 / 20 = 0.3, so the drive goes from 4.3 to about 8.58 and
// the output scale from 0.65 to about 0.97.
BoostChain::BoostChain(double gain)
: _gain(gain)
, _drive(static_cast<float>(kBaseDrive * std::pow(10.0, kDriveRiseDb * (gain - 1.0) / 9.0 / 20.0)))
, _tone(toneLowPass())
, _output_scale(static_cast<float>(kOutputScale * std::pow(10.0, kOutputRiseDb * (gain - 1.0) / 9.0 / 20.0)))
{
  // The fits take a moment; every chain shares them.
  static const FactoredHighPass input = FactoredHighPass::firstOrder(kInputCouplingHz);
  static const FactoredHighPass output = FactoredHighPass::butterworth(kOutputCouplingHz);
  _input_coupling = &input;
  _output_coupling = &output;
}

double BoostChain::driveDb() const { return 20.0 * std::log10(_drive); }

double BoostChain::clip(double x)
{
  return x >= 0.0 ? std::tanh(x) : kNegativeCeiling * std::tanh(x / kNegativeCeiling);
}

double BoostChain::clipCurvature(double x)
{
  // The second derivative of k tanh(x / k), with k the ceiling of the side x falls on.
  const double k = x >= 0.0 ? 1.0 : kNegativeCeiling;
  const double t = std::tanh(x / k);
  return -2.0 * t * (1.0 - t * t) / k;
}

std::vector<double> BoostChain::preFilter(const std::vector<double>& input) const
{
  const std::vector<double> coupled = _input_coupling->process(input);
  const std::vector<double> low = fir(fir(coupled, emphasisBox(), 1), emphasisBox(), 3);
  std::vector<double> w(input.size());
  for (size_t t = 0; t < w.size(); ++t)
    w[t] = coupled[t] + kEmphasis * (coupled[t] - low[t]);
  return w;
}

std::vector<double> BoostChain::process(const std::vector<double>& input) const
{
  return processWith(input, [this](double w) { return shaper(w); });
}

std::vector<double> BoostChain::processWith(const std::vector<double>& input,
                                            const std::function<double(double)>& shaper) const
{
  std::vector<double> clipped = preFilter(input);
  for (double& c : clipped)
    c = shaper(c);
  std::vector<double> out = _output_coupling->process(fir(clipped, _tone, 1));
  for (double& y : out)
    y *= _output_scale;
  return out;
}
} // namespace modelgen
