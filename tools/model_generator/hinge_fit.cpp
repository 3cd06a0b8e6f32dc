/*
 * Fits a target curve by a constant, a linear term and LeakyReLU hinges below and above zero.
 * placeHinges spreads hinge positions by a curvature-based density. fitHinges then solves a
 * weighted least-squares problem on midpoint quadrature points, drops every hinge whose
 * coefficient has the wrong sign, and refits until none does. Dropped hinges stay in the result
 * with coefficient zero.
 */
#include "tools/model_generator/hinge_fit.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

namespace modelgen
{
namespace
{
// The runtime's LeakyReLU slope is the float nearest 0.01.
constexpr double kSlope = static_cast<double>(0.01f);
constexpr int kDensityGrid = 20000;
constexpr int kPointsPerInterval = 4;

double inputWeight(const HingeFitProblem& p, double u)
{
  // The weight is 1 / |u|, capped near zero, and scaled by overRangeWeight beyond |u| = 1: u = 0.5
  // gives 2, and u = 2 with weight 0.1 gives 0.05.
  const double a = std::fabs(u);
  const double w = 1.0 / std::max(a, kSmallestWeightedInput);
  return a <= 1.0 ? w : p.overRangeWeight * w;
}

// Positions of n hinges on [from, to] at the midpoints of n equal shares of the knot density
// (w * f''^2)^(1/5), the optimum for a weighted least-squares piecewise-linear fit.
std::vector<double> placeHinges(const HingeFitProblem& p, double from, double to, int n)
{
  std::vector<double> cumulative(kDensityGrid + 1, 0.0);
  std::vector<double> density(kDensityGrid);
  const double step = (to - from) / kDensityGrid;
  double peak = 0.0;
  for (int i = 0; i < kDensityGrid; ++i)
  {
    const double u = from + (i + 0.5) * step;
    const double c = p.curvature(u);
    density[i] = std::pow(inputWeight(p, u) * c * c, 0.2);
    peak = std::max(peak, density[i]);
  }
  for (int i = 0; i < kDensityGrid; ++i)
    cumulative[i + 1] = cumulative[i] + density[i] + kDensityFloor * peak;
  std::vector<double> positions;
  int cell = 0;
  for (int j = 0; j < n; ++j)
  {
    const double share = cumulative[kDensityGrid] * (j + 0.5) / n;
    // Shares only grow, so the search continues from the last cell, and the position within a cell
    // is interpolated linearly; two hinges land at 25% and 75% of the total.
    while (cumulative[cell + 1] < share)
      ++cell;
    const double within = (share - cumulative[cell]) / (cumulative[cell + 1] - cumulative[cell]);
    positions.push_back(from + (cell + within) * step);
  }
  return positions;
}

struct Column
{
  double position;
  // +1 opens upwards (above zero, coefficient <= 0), -1 downwards (below zero, coefficient >= 0).
  double sign;
};

// Sign -1 gives leakyRelu(position - u), the below form that HingeFit evaluates.
double hingeValue(const Column& c, double u) { return leakyRelu(c.sign * (u - c.position)); }
} // namespace

double leakyRelu(double z) { return z >= 0.0 ? z : kSlope * z; }

double HingeFit::operator()(double u) const
{
  double y = constant + linear * u;
  for (const Hinge& h : below)
    y += h.coefficient * leakyRelu(h.position - u);
  for (const Hinge& h : above)
    y += h.coefficient * leakyRelu(u - h.position);
  return y;
}

HingeFitResult fitHinges(const HingeFitProblem& p)
{
  std::vector<Column> columns;
  for (double x : placeHinges(p, -p.range, 0.0, p.hingesBelow))
    columns.push_back({x, -1.0});
  for (double x : placeHinges(p, 0.0, p.range, p.hingesAbove))
    columns.push_back({x, 1.0});

  // Midpoint quadrature between all breakpoints: the fit is then the weighted L2 projection.
  std::vector<double> breaks{-p.range, -1.0, 0.0, 1.0, p.range};
  for (const Column& c : columns)
    breaks.push_back(c.position);
  std::sort(breaks.begin(), breaks.end());
  std::vector<double> points, weights;
  for (size_t i = 0; i + 1 < breaks.size(); ++i)
  {
    const double width = (breaks[i + 1] - breaks[i]) / kPointsPerInterval;
    for (int k = 0; k < kPointsPerInterval && width > 0.0; ++k)
    {
      const double u = breaks[i] + (k + 0.5) * width;
      points.push_back(u);
      // The row weight is the square root of width times weight, so the squared rows sum to the
      // midpoint rule for the weighted squared error.
      weights.push_back(std::sqrt(width * inputWeight(p, u)));
    }
  }

  const int rows = static_cast<int>(points.size());
  std::vector<bool> used(columns.size(), true);
  Eigen::VectorXd solution;
  Eigen::VectorXd b(rows);
  for (int r = 0; r < rows; ++r)
    b[r] = weights[r] * p.target(points[r]);
  for (;;)
  {
    std::vector<int> active;
    for (size_t j = 0; j < columns.size(); ++j)
      if (used[j])
        active.push_back(static_cast<int>(j));
    Eigen::MatrixXd a(rows, 2 + active.size());
    for (int r = 0; r < rows; ++r)
    {
      a(r, 0) = weights[r];
      a(r, 1) = weights[r] * points[r];
      for (size_t j = 0; j < active.size(); ++j)
        a(r, 2 + j) = weights[r] * hingeValue(columns[active[j]], points[r]);
    }
    solution = a.householderQr().solve(b);
    bool dropped = false;
    for (size_t j = 0; j < active.size(); ++j)
      if (solution[2 + j] * -columns[active[j]].sign < 0.0)
      {
        used[active[j]] = false;
        dropped = true;
      }
    if (!dropped)
    {
      HingeFitResult result;
      result.fit.constant = solution[0];
      result.fit.linear = solution[1];
      std::vector<double> coefficient(columns.size(), 0.0);
      for (size_t j = 0; j < active.size(); ++j)
        coefficient[active[j]] = solution[2 + j];
      for (size_t j = 0; j < columns.size(); ++j)
        (columns[j].sign < 0.0 ? result.fit.below : result.fit.above)
          .push_back({columns[j].position, coefficient[j]});
      const Eigen::VectorXd residual = a * solution - b;
      // Relative weighted error: the residual energy over the weighted target's energy, in dB.
      result.errorDb = 10.0 * std::log10(residual.squaredNorm() / b.squaredNorm());
      return result;
    }
  }
}
} // namespace modelgen
