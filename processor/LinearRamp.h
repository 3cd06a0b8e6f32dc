#pragma once

#include <algorithm>
#include <cmath>

// A float that moves linearly to its target, one step per sample. Used for the gains, the engage
// mix and the meter levels.
struct LinearRamp
{
  float current = 0.0f;
  float target = 0.0f;
  int countdown = 0;
  float step = 0.0f;
  int stepsToTarget = 0;

  void reset(double sampleRate, double seconds)
  {
    stepsToTarget = static_cast<int>(std::floor(seconds * sampleRate));
    current = target;
    countdown = 0;
  }

  void setCurrentAndTarget(float v)
  {
    current = target = v;
    countdown = 0;
  }

  void setTarget(float v)
  {
    if (approximatelyEqual(v, target))
      return;
    if (stepsToTarget <= 0)
    {
      setCurrentAndTarget(v);
      return;
    }
    target = v;
    countdown = stepsToTarget;
    step = (v - current) / static_cast<float>(stepsToTarget);
  }

  float next()
  {
    if (countdown <= 0)
      return target;
    --countdown;
    if (countdown > 0)
      current += step;
    else
      current = target;
    return current;
  }

  float skip(int n)
  {
    if (n >= countdown)
    {
      current = target;
      countdown = 0;
      return target;
    }
    current += step * static_cast<float>(n);
    countdown -= n;
    return current;
  }

private:
  // Absolute tolerance at the smallest normal float, relative at one float epsilon.
  static bool approximatelyEqual(float a, float b)
  {
    if (!std::isfinite(a) || !std::isfinite(b))
      return a == b;
    const float diff = std::abs(a - b);
    return diff <= 1.1754944e-38f || diff <= 1.1920929e-7f * std::max(std::abs(a), std::abs(b));
  }
};
