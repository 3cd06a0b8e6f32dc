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
// Peak of the content below 10 Hz (a fourth-order Butterworth low-pass at 10 Hz, run from the
// first frame) over [from..], dBFS.
double subsonicPeakDb(const std::vector<double>& signal, std::size_t from = 0);

// Of a signal that repeats with the common period of `hz` and 48 kHz: energy at frequencies that
// are not multiples of `hz` (aliases, noise; DC left out) relative to the energy of the harmonics
// (fundamental included), in dB, over the whole common periods that fit after `from`. `hz` must be
// a whole number.
double inharmonicDb(const std::vector<double>& signal, double hz, std::size_t from = 0);
} // namespace modelgen
