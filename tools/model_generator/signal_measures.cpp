#include "tools/model_generator/signal_measures.h"

#include <cmath>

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
  return toDb(error / energy);
}

double dcDb(const std::vector<double>& signal, std::size_t from)
{
  double sum = 0.0;
  for (std::size_t i = from; i < signal.size(); ++i)
    sum += signal[i];
  return 20.0 * std::log10(std::fabs(sum / (signal.size() - from)));
}

double harmonicContentDb(const std::vector<double>& signal, double hz, std::size_t from)
{
  const double period = kRate / hz;
  const std::size_t frames = static_cast<std::size_t>(std::floor((signal.size() - from) / period) * period);
  double harmonics = 0.0;
  for (int h = 2; h <= 10; ++h)
    harmonics += binEnergy(signal, h * hz, from, frames);
  return toDb(harmonics / binEnergy(signal, hz, from, frames));
}
} // namespace modelgen
