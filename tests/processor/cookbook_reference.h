#pragma once

#include <cmath>

// The peaking equaliser of the Audio EQ Cookbook for a bandwidth of 13/6 octaves, written out from
// the cookbook in double precision, and a plain direct-form filter to run it.
struct CookbookBiquad
{
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  static CookbookBiquad peak(double rate, double f0, double gainDb)
  {
    const double pi = std::acos(-1.0);
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * pi * f0 / rate;
    const double q = 1.0 / (2.0 * std::sinh(std::log(2.0) / 2.0 * 13.0 / 6.0));
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha / a;
    return {(1.0 + alpha * a) / a0, -2.0 * std::cos(w0) / a0, (1.0 - alpha * a) / a0, -2.0 * std::cos(w0) / a0,
            (1.0 - alpha / a) / a0};
  }

  double process(double x)
  {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};
