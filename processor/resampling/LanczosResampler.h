#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "processor/resampling/LanczosDot.h"

namespace dsp
{
// Streaming sample-rate converter with a Lanczos kernel of half-width A (2A taps). Positions are
// integer phases in units of 1 / (inputRate x outputRate / g) seconds, so whole-number rates never
// drift. Every output sample is the kernel centred one input sample behind the read position.
template <typename T, int NCH, int A> class LanczosResampler
{
public:
  static constexpr int kRingSize = 131072;
  static constexpr int kTablePhases = 8192;
  static constexpr int kTaps = 2 * A;
  // The vector forms serve double samples with a whole number of 8-tap groups.
  static constexpr bool kVectorForms = std::is_same_v<T, double> && kTaps % 8 == 0;

  LanczosResampler(float inputRate, float outputRate)
      : inputRate(CheckedRate(inputRate)), outputRate(CheckedRate(outputRate))
  {
    for (const auto fastest : {LanczosInstructions::avx512, LanczosInstructions::avx2})
      if (UseInstructions(fastest))
        break;
    SetPhases();
    inputRing.assign(static_cast<std::size_t>(NCH) * 2 * kRingSize, T(0));
    if (!sTablesInitialized.load(std::memory_order_acquire))
      std::call_once(sTablesOnce, BuildTables);
  }

  static bool TablesInitialized() { return sTablesInitialized.load(std::memory_order_acquire); }

  // The fastest set the CPU runs is chosen at construction; tests and benchmarks compare them.
  // Returns false, keeping the current set, for one this CPU or sample type cannot use.
  bool UseInstructions(LanczosInstructions wanted)
  {
    if (wanted != LanczosInstructions::baseline && !(kVectorForms && LanczosInstructionsSupported(wanted)))
      return false;
    instructions = wanted;
    return true;
  }
  LanczosInstructions Instructions() const { return instructions; }

  void PushSamples(const T* const* samples, int n)
  {
    for (int c = 0; c < NCH; ++c)
    {
      // The second copy lets the 2A-tap read run straight across the wrap.
      T* ring = Ring(c);
      const T* source = samples[c];
      for (int pos = writePos, left = n; left > 0;)
      {
        const int run = std::min(left, kRingSize - pos);
        std::copy_n(source, run, ring + pos);
        std::copy_n(source, run, ring + pos + kRingSize);
        source += run;
        left -= run;
        pos = (pos + run) & (kRingSize - 1);
      }
    }
    writePos = (writePos + n) & (kRingSize - 1);
    phaseIn += static_cast<std::int64_t>(n) * inIncrement;
  }

  // Input samples still missing before k more outputs can be read.
  std::size_t SamplesRequired(std::size_t k) const
  {
    const double inHand =
        static_cast<double>(phaseIn - phaseOut - static_cast<std::int64_t>(k) * outIncrement) /
        static_cast<double>(phaseUnit);
    const double missing = (A + 1) - inHand + 1;
    return missing > 0 ? static_cast<std::size_t>(missing) : 0;
  }

  // One output sample per channel at xBack input samples behind the write position.
  void ReadSamples(double xBack, T* const* out, int index) const
  {
#ifdef TESSIVANE_LANCZOS_X86
    if constexpr (kVectorForms)
    {
      if (instructions == LanczosInstructions::avx2)
        return ReadAvx2(xBack, out, index);
      if (instructions == LanczosInstructions::avx512)
        return ReadAvx512(xBack, out, index);
    }
#endif
    ReadWith<LanczosDotBaseline<T, kTaps>>(xBack, out, index);
  }

  // Reads while A + 1 input samples of look-ahead are in hand; returns the count read.
  int PopSamples(T* const* out, int maxCount)
  {
#ifdef TESSIVANE_LANCZOS_X86
    if constexpr (kVectorForms)
    {
      if (instructions == LanczosInstructions::avx2)
        return PopAvx2(out, maxCount);
      if (instructions == LanczosInstructions::avx512)
        return PopAvx512(out, maxCount);
    }
#endif
    return PopWith<LanczosDotBaseline<T, kTaps>>(out, maxCount);
  }

  // Only the distance between the accumulators matters; rebasing keeps them small.
  void RebasePhases()
  {
    phaseIn -= phaseOut;
    phaseOut = 0;
  }

  void ClearBuffer() { std::fill(inputRing.begin(), inputRing.end(), T(0)); }

  // Takes over the stream position and the recent input of a resampler of the same two rates, so
  // that both continue alike. Only the samples a later read can reach are copied: the input not
  // yet consumed plus the kernel's reach behind it.
  void CopyStateFrom(const LanczosResampler& other)
  {
    const double inHand = static_cast<double>(other.phaseIn - other.phaseOut) / static_cast<double>(phaseUnit);
    const int reach = std::min(static_cast<int>(std::ceil(std::max(inHand, 0.0))) + 2 * A + 2, kRingSize);
    for (int c = 0; c < NCH; ++c)
    {
      T* ring = Ring(c);
      const T* source = other.Ring(c);
      for (int back = 1; back <= reach; ++back)
      {
        const int pos = (other.writePos - back) & (kRingSize - 1);
        ring[pos] = source[pos];
        ring[pos + kRingSize] = source[pos + kRingSize];
      }
    }
    writePos = other.writePos;
    phaseIn = other.phaseIn;
    phaseOut = other.phaseOut;
  }

private:
  using DotFunction = T (*)(const T* kernel, const T* slope, double fraction, const T* x);

  // Inlined into a reader per instruction set, so the whole loop, the rounding of the position
  // included, is compiled for that set.
  template <DotFunction Dot>
  [[gnu::always_inline]] inline void ReadWith(double xBack, T* const* out, int index) const
  {
    const double position = writePos - xBack;
    const double whole = std::floor(position);
    const double tablePosition = (whole - position + 1.0) * kTablePhases;
    const int row = static_cast<int>(tablePosition);
    const double fraction = tablePosition - row;
    int base = static_cast<int>(whole) & (kRingSize - 1);
    if (base < A + 1)
      base += kRingSize;
    for (int c = 0; c < NCH; ++c)
      out[c][index] = Dot(sTable[row], sDeltaTable[row], fraction, Ring(c) + base - A);
  }

  template <DotFunction Dot>
  [[gnu::always_inline]] inline int PopWith(T* const* out, int maxCount)
  {
    int count = 0;
    while (count < maxCount && phaseIn - phaseOut > (A + 1) * phaseUnit)
    {
      ReadWith<Dot>(static_cast<double>(phaseIn - phaseOut) / static_cast<double>(phaseUnit), out, count);
      phaseOut += outIncrement;
      ++count;
    }
    return count;
  }

#ifdef TESSIVANE_LANCZOS_X86
  __attribute__((target("avx2,fma"))) void ReadAvx2(double xBack, T* const* out, int index) const
  {
    ReadWith<LanczosDotAvx2<kTaps>>(xBack, out, index);
  }
  __attribute__((target("avx2,fma"))) int PopAvx2(T* const* out, int maxCount)
  {
    return PopWith<LanczosDotAvx2<kTaps>>(out, maxCount);
  }
  __attribute__((target("avx512f"))) void ReadAvx512(double xBack, T* const* out, int index) const
  {
    ReadWith<LanczosDotAvx512<kTaps>>(xBack, out, index);
  }
  __attribute__((target("avx512f"))) int PopAvx512(T* const* out, int maxCount)
  {
    return PopWith<LanczosDotAvx512<kTaps>>(out, maxCount);
  }
#endif

  static float CheckedRate(float rate)
  {
    if (!(rate >= 1.0f && rate < 2147483648.0f))
      throw std::invalid_argument("Sample rate out of range");
    return rate;
  }

  static std::int64_t WholeRate(float rate)
  {
    const auto whole = static_cast<std::int64_t>(rate);
    if (static_cast<double>(whole) != static_cast<double>(rate))
      std::cerr << "Expected long-like sample rate; got " << rate << " instead! Truncating..."
                << std::endl;
    return whole;
  }

  void SetPhases()
  {
    std::int64_t g = WholeRate(inputRate);
    const std::int64_t out = WholeRate(outputRate);
    const std::int64_t in = g;
    for (std::int64_t b = out; b != 0;)
    {
      const std::int64_t r = g % b;
      g = b;
      b = r;
    }
    inIncrement = phaseUnit = out / g;
    outIncrement = in / g;
  }

  static double Kernel(double m)
  {
    if (std::abs(m) < 1e-7)
      return 1.0;
    constexpr double pi = 3.141592653589793;
    constexpr double piSquared = 9.869604401089358;
    return A * std::sin(pi * m) * std::sin(pi * m / A) / (piSquared * m * m);
  }

  static void BuildTables()
  {
    for (int i = 0; i <= kTablePhases; ++i)
    {
      const double x = static_cast<double>(i) / kTablePhases;
      for (int j = 0; j < kTaps; ++j)
        sTable[i][j] = static_cast<T>(Kernel(static_cast<double>(j) + x + static_cast<double>(-A)));
    }
    for (int i = 0; i < kTablePhases; ++i)
      for (int j = 0; j < kTaps; ++j)
        sDeltaTable[i][j] = sTable[i + 1][j] - sTable[i][j];
    // The last row is read only at a whole-sample position, with a zero fraction.
    for (int j = 0; j < kTaps; ++j)
      sDeltaTable[kTablePhases][j] = sTable[0][j];
    sTablesInitialized.store(true, std::memory_order_release);
  }

  T* Ring(int channel)
  {
    return inputRing.data() + static_cast<std::size_t>(channel) * 2 * kRingSize;
  }
  const T* Ring(int channel) const
  {
    return inputRing.data() + static_cast<std::size_t>(channel) * 2 * kRingSize;
  }

  // Per channel kRingSize samples, each stored twice; sized once at construction.
  std::vector<T> inputRing;
  int writePos = 0;
  float inputRate;
  float outputRate;
  std::int64_t phaseIn = 0;
  std::int64_t phaseOut = 0;
  std::int64_t inIncrement = 0;
  std::int64_t outIncrement = 0;
  std::int64_t phaseUnit = 0;
  LanczosInstructions instructions = LanczosInstructions::baseline;

  // Row i holds the kernel at fractional offset i / kTablePhases; written once, read-only after.
  // Aligned for the vector forms' row loads (a row is a multiple of 64 bytes there).
  alignas(64) static inline T sTable[kTablePhases + 1][kTaps];
  alignas(64) static inline T sDeltaTable[kTablePhases + 1][kTaps];
  static inline std::atomic<bool> sTablesInitialized{false};
  static inline std::once_flag sTablesOnce;
};
} // namespace dsp
