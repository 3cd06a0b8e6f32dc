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
} // namespace modelgen
