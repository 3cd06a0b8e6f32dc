#pragma once

#include <vector>

namespace modelgen
{
constexpr int kSweepSeconds = 3;
constexpr double kSweepStartHz = 55.0;
constexpr double kSweepEndHz = 5500.0;
constexpr double kSweepStartDb = -40.0;
constexpr double kSweepEndDb = 0.0;

// The documented measurement signal at 48 kHz: a logarithmic sine sweep from 55 Hz to 5.5 kHz over
// 3 s whose level rises linearly in dB from -40 to 0 dBFS (peak).
std::vector<double> levelSweep();

// A sine of the given peak level in dBFS, starting at phase 0.
std::vector<double> sine(double hz, double levelDb, int frames);

// A guitar-like phrase at 48 kHz: Karplus-Strong plucks of the six open strings, one every
// `secondsPerNote`, each ringing on under the next (a pluck starts from zero-mean noise, as a
// string has no DC), scaled to the given RMS in dBFS. Deterministic.
std::vector<double> pluckedPhrase(double rmsDb, double secondsPerNote = 0.5);

// What the fit is measured on: phrases at -40, -30 and -18 dBFS RMS, sines of 82, 440 and 2000 Hz
// at -40, -20 and 0 dBFS peak, and the level sweep, one after the other.
std::vector<double> fitTestSet();
} // namespace modelgen
