#pragma once

#include <functional>
#include <vector>

namespace modelgen
{
// LeakyReLU with the fixed-shape WaveNet's slope, in double.
double leakyRelu(double z);

// A piecewise-linear function built from LeakyReLU hinges that open away from zero:
//   f(u) = constant + linear * u + sum_j coefficient_j * LeakyReLU(s_j * (u - position_j)),
// with s_j the sign of position_j. Hinges below zero have coefficients >= 0 (convex), hinges above
// zero <= 0 (concave), as a clipper bends.
struct HingeFit
{
  struct Hinge
  {
    double position;
    double coefficient;
  };
  double constant = 0.0;
  double linear = 0.0;
  std::vector<Hinge> below; // ascending positions, all < 0
  std::vector<Hinge> above; // ascending positions, all > 0

  double operator()(double u) const;
};

// Inputs below this magnitude weigh as much as this one: small inputs matter as much per dB of
// level as loud ones.
constexpr double kSmallestWeightedInput = 0.003;
// Share of the peak knot density added everywhere, which keeps a few hinges in the flat, saturated
// parts so the fit stays level there.
constexpr double kDensityFloor = 0.02;

struct HingeFitProblem
{
  std::function<double(double)> target;
  std::function<double(double)> curvature;
  // Inputs up to this magnitude are fitted; inside +-1 (full scale) with full weight.
  double range = 4.0;
  // Relative weight of inputs beyond full scale.
  double overRangeWeight = 0.1;
  int hingesBelow = 0;
  int hingesAbove = 0;
};

struct HingeFitResult
{
  HingeFit fit;
  // Weighted RMS error over the fitted range relative to the target's, in dB.
  double errorDb;
};

// Places the hinges where the target bends (density of the optimal piecewise-linear
// approximation), then solves the coefficients by weighted least squares. A coefficient that comes
// out with the wrong sign for its side is dropped (set to 0) and the rest solved again.
HingeFitResult fitHinges(const HingeFitProblem& problem);
} // namespace modelgen
