#pragma once

#include <cmath>

#include <juce_core/juce_core.h>

// One channel of a biquad in transposed direct form II. Coefficient writes and resets take a spin
// lock; processSample takes none (prepare never runs while audio is processed).
class BiquadFilter
{
public:
  struct Coefficients
  {
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
  };

  // RBJ cookbook peaking equaliser, normalised by a0.
  static Coefficients peak(double sampleRate, double frequency, double q, double gainDb);
  // The cookbook's A = sqrt(10^(gainDb / 20)).
  static float peakAmplitude(double gainDb);

  void setCoefficients(const Coefficients& c);
  void reset();
  Coefficients getCoefficients() const { return coefficients; }

  float processSample(float x) noexcept
  {
    float y = coefficients.b0 * x + s1;
    // Snapping tiny outputs keeps the feedback state out of the denormal range.
    if (std::abs(y) <= 1e-8f)
      y = 0.0f;
    else if (!std::isfinite(y))
    {
      // One bad sample must not leave NaN in the feedback state for good.
      s1 = s2 = 0.0f;
      return 0.0f;
    }
    s1 = coefficients.b1 * x - coefficients.a1 * y + s2;
    s2 = coefficients.b2 * x - coefficients.a2 * y;
    return y;
  }

private:
  juce::SpinLock lock;
  Coefficients coefficients;
  float s1 = 0.0f, s2 = 0.0f;
};
