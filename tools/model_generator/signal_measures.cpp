/*
 * Level and spectrum measures on 48 kHz signals, each reported in dB over signal[from..]. The
 * energy at a single frequency comes from a direct DFT sum, so any frequency can be probed, not
 * only FFT bins. The harmonic measures trim the span to whole periods, so each probed frequency
 * sits on a bin.
 */
#include "tools/model_generator/signal_measures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace modelgen
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

double toDb(double power) { return 10.0 * std::log10(power); }

// Energy of one frequency over [from, from + frames).
double binEnergy(const std::vector<double>& signal, double hz, std::size_t from, std::size_t frames)
{
  // Squared magnitude of the correlation with cos and sin, so the result does not depend on the
  // signal's phase. For example, a unit sine at hz over N frames of whole periods gives about
  // (N/2)^2.
  double re = 0.0, im = 0.0;
  for (std::size_t i = 0; i < frames; ++i)
  {
    const double w = 2.0 * kPi * hz * i / kRate;
    re += signal[from + i] * std::cos(w);
    im += signal[from + i] * std::sin(w);
  }
  return re * re + im * im;
}
} // namespace

double rmsDb(const std::vector<double>& signal, std::size_t from)
{
  double sum = 0.0;
  for (std::size_t i = from; i < signal.size(); ++i)
    sum += signal[i] * signal[i];
  return toDb(sum / (signal.size() - from));
}

double errorDb(const std::vector<double>& actual, const std::vector<double>& reference, std::size_t from)
{
  double error = 0.0, energy = 0.0;
  for (std::size_t i = from; i < reference.size(); ++i)
  {
    const double d = actual[i] - reference[i];
    error += d * d;
    energy += reference[i] * reference[i];
  }
  // Both energies are summed over the same span. An actual signal equal to the reference makes
  // error zero, and log10 then returns -infinity.
  return toDb(error / energy);
}

double dcDb(const std::vector<double>& signal, std::size_t from)
{
  double sum = 0.0;
  for (std::size_t i = from; i < signal.size(); ++i)
    sum += signal[i];
  // The absolute mean is read as an amplitude level with 20 log10, so a mean of 0.01 reads -40 dB.
  return 20.0 * std::log10(std::fabs(sum / (signal.size() - from)));
}

double harmonicContentDb(const std::vector<double>& signal, double hz, std::size_t from)
{
  const double period = kRate / hz;
  // Rounds down to whole periods of hz, which need not be whole frames. For example, 440 Hz has a
  // period of about 109.09 frames, so 1000 frames keep 9 periods, truncated to 981 frames.
  const std::size_t frames = static_cast<std::size_t>(std::floor((signal.size() - from) / period) * period);
  double harmonics = 0.0;
  for (int h = 2; h <= 10; ++h)
    harmonics += binEnergy(signal, h * hz, from, frames);
  return toDb(harmonics / binEnergy(signal, hz, from, frames));
}

double subsonicPeakDb(const std::vector<double>& signal, std::size_t from)
{
  // Two cookbook low-pass sections with the Butterworth Qs of the fourth order.
  std::vector<double> y = signal;
  // Each section runs over the whole signal, including the frames before from, so the filters
  // settle on earlier content; only the peak search starts at from.
  for (double q : {0.54119610014619698, 1.3065629648763766})
  {
    const double w = 2.0 * kPi * 10.0 / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    // k holds b0, b1, b2, a1 and a2, each divided by a0; the loop below subtracts the a terms.
    const std::array<double, 5> k{(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0,
                                  (1.0 - alpha) / a0};
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (double& v : y)
    {
      const double out = k[0] * v + k[1] * x1 + k[2] * x2 - k[3] * y1 - k[4] * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = out;
      v = out;
    }
  }
  double peak = 0.0;
  for (std::size_t i = from; i < y.size(); ++i)
    peak = std::max(peak, std::fabs(y[i]));
  return 20.0 * std::log10(peak);
}

double inharmonicDb(const std::vector<double>& signal, double hz, std::size_t from)
{
  const long rate = static_cast<long>(kRate);
  // The combined pattern repeats every rate / gcd(rate, hz) frames. For 440 Hz the gcd with 48000
  // is 40, giving 1200 frames; for 82 Hz the gcd is 2, giving 24000 frames.
  const std::size_t period = static_cast<std::size_t>(rate / std::gcd(rate, static_cast<long>(hz)));
  const std::size_t frames = (signal.size() - from) / period * period;
  double mean = 0.0, total = 0.0;
  for (std::size_t i = from; i < from + frames; ++i)
  {
    mean += signal[i] / frames;
    total += signal[i] * signal[i];
  }
  // Subtracts the DC energy, mean squared times frames, so total holds AC energy only.
  total -= mean * mean * frames;
  // Over whole periods each harmonic below Nyquist carries 2 |X|^2 / N of the energy.
  double harmonics = 0.0;
  // Counts harmonics strictly below Nyquist. At 2000 Hz, h runs up to 11, because 12 × 2000 equals
  // 24000 and is left out.
  for (int h = 1; h * hz < kRate / 2.0; ++h)
    harmonics += 2.0 * binEnergy(signal, h * hz, from, frames) / frames;
  // Any AC energy not found at a harmonic counts as inharmonic.
  return 10.0 * std::log10((total - harmonics) / harmonics);
}
} // namespace modelgen
