/*
 * Synthesises deterministic 48 kHz test signals: a log sweep whose level rises, plain sines, and
 * Karplus-Strong plucked phrases. fitTestSet concatenates them in a fixed order.
 */
#include "tools/model_generator/test_signals.h"

#include <cmath>
#include <cstdint>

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
    // The phase is the integral of a frequency that rises exponentially from kSweepStartHz. At t =
    // duration the instantaneous frequency is 55 × e^ratio = 5500 Hz.
    const double phase = 2.0 * kPi * kSweepStartHz * duration / ratio * (std::exp(t / duration * ratio) - 1.0);
    // The level rises linearly in dB, so at 1.5 s it is -20 dBFS, an amplitude of 0.1.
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

std::vector<double> pluckedPhrase(double rmsDb, double secondsPerNote)
{
  const double notes[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
  const size_t noteFrames = static_cast<size_t>(secondsPerNote * kRate);
  std::vector<double> phrase(noteFrames * std::size(notes), 0.0);
  std::uint32_t seed = 12345u;
  for (size_t n = 0; n < std::size(notes); ++n)
  {
    // The delay line is one period long in whole frames, truncated. For 82.41 Hz that is 582
    // frames, which plays about 82.47 Hz.
    std::vector<double> line(static_cast<size_t>(kRate / notes[n]));
    double mean = 0.0;
    for (double& s : line)
    {
      // A linear congruential generator seeded once per phrase, so every call produces the same
      // noise. The top 24 bits are mapped to [-0.5, 0.5).
      seed = seed * 1664525u + 1013904223u;
      s = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) - 0.5;
      mean += s / line.size();
    }
    for (double& s : line)
      s -= mean;
    size_t pos = 0;
    // Each note rings from its own start to the end of the phrase, added on top of earlier notes.
    // Each pass averages neighbouring samples and scales by 0.996, so high frequencies die away
    // first.
    for (size_t i = n * noteFrames; i < phrase.size(); ++i)
    {
      const size_t next = (pos + 1) % line.size();
      phrase[i] += line[pos];
      line[pos] = 0.996 * 0.5 * (line[pos] + line[next]);
      pos = next;
    }
  }
  double sum = 0.0;
  for (double s : phrase)
    sum += s * s;
  // Scales the whole phrase by one factor, so its RMS lands exactly on rmsDb.
  const double scale = std::pow(10.0, rmsDb / 20.0) / std::sqrt(sum / phrase.size());
  for (double& s : phrase)
    s *= scale;
  return phrase;
}

std::vector<double> fitTestSet()
{
  std::vector<double> set;
  auto append = [&](const std::vector<double>& part) { set.insert(set.end(), part.begin(), part.end()); };
  // Each part follows the previous one directly. Each sine lasts 9600 frames, which is 0.2 s.
  for (double level : {-40.0, -30.0, -18.0})
    append(pluckedPhrase(level, 0.25));
  for (double hz : {82.0, 440.0, 2000.0})
    for (double level : {-40.0, -20.0, 0.0})
      append(sine(hz, level, 9600));
  append(levelSweep());
  return set;
}
} // namespace modelgen
