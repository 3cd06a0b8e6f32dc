#pragma once

#include <cstddef>
#include <vector>

namespace modelgen
{
// RMS of signal[from..] in dBFS (a full-scale sine reads -3 dB).
double rmsDb(const std::vector<double>& signal, std::size_t from = 0);

// Energy of (actual - reference) relative to the reference's energy, over [from..], in dB.
double errorDb(const std::vector<double>& actual, const std::vector<double>& reference, std::size_t from = 0);

// Mean of signal[from..], as a level in dBFS.
double dcDb(const std::vector<double>& signal, std::size_t from = 0);

// Energy of harmonics 2..10 of `hz` relative to the fundamental's, in dB, over the whole periods
// of `hz` (at 48 kHz) that fit after `from`.
double harmonicContentDb(const std::vector<double>& signal, double hz, std::size_t from = 0);
} // namespace modelgen
