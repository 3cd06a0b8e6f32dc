#pragma once

#include <array>
#include <vector>

#include "tools/model_generator/fixed_shape_model.h"

namespace modelgen
{
// A coupling high-pass the fixed-shape WaveNet computes exactly: one minus a low-pass that is the
// product of seven 6-tap factors, factor i running at dilation kFixedDilations[i] of one block of
// layers. Every factor has unit gain at DC, so DC is removed exactly. The taps are fitted (damped
// Gauss-Newton) to the low-pass complement of an analog-style prototype, then rounded to float,
// which is what both the reference chain and the network use.
class FactoredHighPass
{
public:
  static constexpr int kFactors = 7;
  static constexpr int kTaps = 6;
  // Tap j of a factor multiplies the signal j * dilation samples back.
  using Factor = std::array<double, kTaps>;

  // First-order RC high-pass with its -3 dB point at `cornerHz`.
  static FactoredHighPass firstOrder(double cornerHz);
  // Second-order Butterworth high-pass with its -3 dB point at `cornerHz`.
  static FactoredHighPass butterworth(double cornerHz);

  const std::array<Factor, kFactors>& factors() const { return _factors; }
  static int dilation(int factor) { return kFixedDilations[factor]; }
  // Energy of (realised low-pass - prototype's) over the prototype's, dB.
  double fitErrorDb() const { return _fit_error_db; }

  // Impulse response of the whole high-pass (1 + 5 * sum of dilations samples).
  std::vector<double> impulseResponse() const;
  std::vector<double> process(const std::vector<double>& input) const;

private:
  FactoredHighPass(const std::vector<double>& prototypeLowPass, double cornerHz);

  std::array<Factor, kFactors> _factors{};
  double _fit_error_db = 0.0;
};
} // namespace modelgen
