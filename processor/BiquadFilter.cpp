#include "processor/BiquadFilter.h"

#include <cmath>

BiquadFilter::Coefficients BiquadFilter::peak(double sampleRate, double frequency, double q, double gainDb)
{
  const double a = static_cast<double>(peakAmplitude(gainDb));
  const double w0 = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
  const double alpha = std::sin(w0) * 0.5 / q;
  const double a0 = 1.0 + alpha / a;
  Coefficients c;
  c.b0 = static_cast<float>((1.0 + alpha * a) / a0);
  c.b1 = static_cast<float>(-2.0 * std::cos(w0) / a0);
  c.b2 = static_cast<float>((1.0 - alpha * a) / a0);
  c.a1 = static_cast<float>(-2.0 * std::cos(w0) / a0);
  c.a2 = static_cast<float>((1.0 - alpha / a) / a0);
  return c;
}

float BiquadFilter::peakAmplitude(double gainDb)
{
  // Both factors are float values; dB x 0.05f rather than dB / 20 is what lands the -2.3 dB stage
  // on the same float as the +2.5 dB one is computed to.
  const float gain = std::pow(10.0f, static_cast<float>(gainDb) * 0.05f);
  return std::sqrt(gain);
}

void BiquadFilter::setCoefficients(const Coefficients& c)
{
  const juce::SpinLock::ScopedLockType guard(lock);
  coefficients = c;
}

void BiquadFilter::reset()
{
  const juce::SpinLock::ScopedLockType guard(lock);
  s1 = s2 = 0.0f;
}
