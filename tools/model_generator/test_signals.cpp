#include "tools/model_generator/test_signals.h"

#include <cmath>

namespace modelgen
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;
} // namespace

std::vector<double> levelSweep()
{
  const int frames = static_cast<int>(kSweepSeconds * kRate);
  const double duration = kSweepSeconds;
  const double ratio = std::log(kSweepEndHz / kSweepStartHz);
  std::vector<double> signal(frames);
  for (int i = 0; i < frames; ++i)
  {
    const double t = i / kRate;
    const double phase = 2.0 * kPi * kSweepStartHz * duration / ratio * (std::exp(t / duration * ratio) - 1.0);
    const double levelDb = kSweepStartDb + (kSweepEndDb - kSweepStartDb) * t / duration;
    signal[i] = std::pow(10.0, levelDb / 20.0) * std::sin(phase);
  }
  return signal;
}

std::vector<double> sine(double hz, double levelDb, int frames)
{
  std::vector<double> signal(frames);
  const double amplitude = std::pow(10.0, levelDb / 20.0);
  for (int i = 0; i < frames; ++i)
    signal[i] = amplitude * std::sin(2.0 * kPi * hz * i / kRate);
  return signal;
}
} // namespace modelgen
