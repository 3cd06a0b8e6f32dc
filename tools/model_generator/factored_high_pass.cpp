/*
 * Builds a coupling high-pass as the unit impulse minus a product of seven dilated 6-tap factors.
 * The named constructors run an IIR prototype high-pass for 2^17 samples and hand its complement,
 * delta minus high-pass, to the private constructor. That constructor fits every factor's free
 * taps to this low-pass by damped Gauss-Newton, rounds them to float and records the fit error.
 * impulseResponse and process use only the stored factors.
 */
#include "tools/model_generator/factored_high_pass.h"

#include <cmath>

#include <Eigen/Dense>

namespace modelgen
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;
constexpr int kIterations = 150;
constexpr int kFreeTaps = FactoredHighPass::kTaps - 1;

// This is the support of the factor product: each factor widens it by five of its dilation steps,
// giving 1 + 5 * sum of dilations.
int responseLength()
{
  int length = 1;
  for (int i = 0; i < FactoredHighPass::kFactors; ++i)
    length += (FactoredHighPass::kTaps - 1) * FactoredHighPass::dilation(i);
  return length;
}

using Factors = std::array<FactoredHighPass::Factor, FactoredHighPass::kFactors>;

// Product of the factors, leaving out factor `skip` (-1: none), over `length` samples.
std::vector<double> product(const Factors& factors, int skip, int length)
{
  std::vector<double> h(length, 0.0);
  h[0] = 1.0;
  // reach counts the leading samples that can be non-zero so far, so the convolution skips the
  // zero tail; terms past length are dropped.
  int reach = 1;
  for (int i = 0; i < FactoredHighPass::kFactors; ++i)
  {
    if (i == skip)
      continue;
    const int d = FactoredHighPass::dilation(i);
    std::vector<double> next(length, 0.0);
    for (int n = 0; n < reach; ++n)
      for (int j = 0; j < FactoredHighPass::kTaps && n + j * d < length; ++j)
        next[n + j * d] += factors[i][j] * h[n];
    reach = std::min(length, reach + (FactoredHighPass::kTaps - 1) * d);
    h.swap(next);
  }
  return h;
}

double squaredError(const std::vector<double>& a, const std::vector<double>& b)
{
  double sum = 0.0;
  for (size_t n = 0; n < a.size(); ++n)
    sum += (a[n] - b[n]) * (a[n] - b[n]);
  return sum;
}

// Impulse response of a biquad (b0, b1, b2, a1, a2), `length` samples.
std::vector<double> biquadImpulse(const std::array<double, 5>& c, int length)
{
  std::vector<double> y(length);
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  for (int n = 0; n < length; ++n)
  {
    const double x = n == 0 ? 1.0 : 0.0;
    y[n] = c[0] * x + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y[n];
  }
  return y;
}

// The prototype high-pass's complement, 1 - HP, as an impulse response long enough to have decayed.
std::vector<double> complement(const std::vector<double>& highPass)
{
  std::vector<double> lowPass(highPass.size());
  for (size_t n = 0; n < highPass.size(); ++n)
    lowPass[n] = (n == 0 ? 1.0 : 0.0) - highPass[n];
  return lowPass;
}

constexpr int kPrototypeLength = 1 << 17;
} // namespace

FactoredHighPass FactoredHighPass::firstOrder(double cornerHz)
{
  // Matched pole with the zero at DC, unity gain at Nyquist.
  const double p = std::exp(-2.0 * kPi * cornerHz / kRate);
  // At Nyquist, z = -1, the response g(1 - z^-1)/(1 - p z^-1) is 2g/(1 + p), so g = (1 + p)/2
  // makes it one.
  const double g = (1.0 + p) / 2.0;
  return FactoredHighPass(complement(biquadImpulse({g, -g, 0.0, -p, 0.0}, kPrototypeLength)), cornerHz);
}

FactoredHighPass FactoredHighPass::butterworth(double cornerHz)
{
  // Bilinear transform with the corner prewarped (the cookbook high-pass, Q = 1 / sqrt 2).
  const double w = 2.0 * kPi * cornerHz / kRate;
  // alpha = sin w / (2Q) with Q = sqrt 0.5; every coefficient below is divided by a0.
  const double alpha = std::sin(w) / (2.0 * std::sqrt(0.5));
  const double a0 = 1.0 + alpha;
  const double c = std::cos(w);
  return FactoredHighPass(complement(biquadImpulse({(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0,
                                                    -2.0 * c / a0, (1.0 - alpha) / a0},
                                                   kPrototypeLength)),
                          cornerHz);
}

FactoredHighPass::FactoredHighPass(const std::vector<double>& prototypeLowPass, double cornerHz)
{
  const int length = responseLength();
  // Only the first length samples are compared, so the prototype must be at least that long.
  const std::vector<double> target(prototypeLowPass.begin(), prototypeLowPass.begin() + length);

  // Start from truncated geometric factors, the shape a one-pole low-pass splits into.
  const double pole = std::exp(-2.0 * kPi * cornerHz / kRate);
  Factors f;
  for (int i = 0; i < kFactors; ++i)
  {
    double sum = 0.0;
    for (int j = 0; j < kTaps; ++j)
      sum += f[i][j] = std::pow(pole, dilation(i) * j);
    for (double& t : f[i])
      t /= sum;
  }

  // Each factor keeps unit DC gain: tap 0 is one minus the others, which are the free parameters.
  std::vector<double> h = product(f, -1, length);
  double error = squaredError(h, target);
  double damping = 1e-3;
  const int params = kFactors * kFreeTaps;
  for (int iteration = 0; iteration < kIterations; ++iteration)
  {
    Eigen::MatrixXd jacobian(length, params);
    for (int i = 0; i < kFactors; ++i)
    {
      const std::vector<double> others = product(f, i, length);
      const int d = dilation(i);
      for (int k = 1; k < kTaps; ++k)
        for (int n = 0; n < length; ++n)
          jacobian(n, i * kFreeTaps + k - 1) = (n >= k * d ? others[n - k * d] : 0.0) - others[n];
    }
    Eigen::VectorXd residual(length);
    for (int n = 0; n < length; ++n)
      residual[n] = h[n] - target[n];
    const Eigen::MatrixXd normal = jacobian.transpose() * jacobian;
    const Eigen::VectorXd gradient = jacobian.transpose() * residual;
    bool improved = false;
    while (!improved && damping < 1e12)
    {
      Eigen::MatrixXd damped = normal;
      for (int p = 0; p < params; ++p)
        damped(p, p) += damping * (normal(p, p) + 1e-12);
      const Eigen::VectorXd step = damped.ldlt().solve(-gradient);
      Factors trial = f;
      for (int i = 0; i < kFactors; ++i)
      {
        double others = 0.0;
        for (int k = 1; k < kTaps; ++k)
          others += trial[i][k] += step[i * kFreeTaps + k - 1];
        trial[i][0] = 1.0 - others;
      }
      const std::vector<double> trialResponse = product(trial, -1, length);
      const double trialError = squaredError(trialResponse, target);
      // A better trial is kept and the damping relaxed. A worse one raises the damping tenfold and
      // retries, up to 1e12, past which the fit stops early.
      if (trialError < error)
      {
        f = trial;
        h = trialResponse;
        error = trialError;
        damping *= 0.3;
        improved = true;
      }
      else
        damping *= 10.0;
    }
    if (!improved)
      break;
  }

  // What the network can hold: float taps (tap 0 keeps the DC gain one to float rounding).
  for (int i = 0; i < kFactors; ++i)
  {
    double others = 0.0;
    for (int k = 1; k < kTaps; ++k)
      others += f[i][k] = static_cast<float>(f[i][k]);
    // Tap 0 is taken from the already rounded free taps, so the float taps sum to one up to a
    // single rounding.
    f[i][0] = static_cast<float>(1.0 - others);
  }
  _factors = f;
  double energy = 0.0;
  for (double v : prototypeLowPass)
    energy += v * v;
  // The error uses the rounded taps over length samples, while the energy sums the whole
  // prototype.
  _fit_error_db = 10.0 * std::log10(squaredError(product(f, -1, length), target) / energy);
}

std::vector<double> FactoredHighPass::impulseResponse() const
{
  std::vector<double> h = product(_factors, -1, responseLength());
  for (double& v : h)
    v = -v;
  // Negating the low-pass and adding one at sample zero gives delta minus low-pass.
  h[0] += 1.0;
  return h;
}

std::vector<double> FactoredHighPass::process(const std::vector<double>& input) const
{
  // The low-pass factor by factor (each a sparse 6-tap filter), then subtracted from the input.
  std::vector<double> low = input;
  for (int i = 0; i < kFactors; ++i)
  {
    const size_t d = static_cast<size_t>(dilation(i));
    std::vector<double> next(low.size(), 0.0);
    for (size_t t = 0; t < low.size(); ++t)
      for (size_t j = 0; j < kTaps && j * d <= t; ++j)
        next[t] += _factors[i][j] * low[t - j * d];
    low.swap(next);
  }
  std::vector<double> out(input.size());
  for (size_t t = 0; t < input.size(); ++t)
    out[t] = input[t] - low[t];
  return out;
}
} // namespace modelgen
