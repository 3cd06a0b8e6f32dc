/*
 * Pins down LinearRamp through its public fields: reset sets the step count, setTarget starts or
 * skips a ramp, next advances one step, and skip advances n steps. A ramp counts down from
 * stepsToTarget in equal steps and lands exactly on the target at the end. reset jumps a running
 * ramp to its target. A target equal to the current one, within a float tolerance, is ignored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "processor/LinearRamp.h"

TEST(LinearRamp, ResetTakesFloorOfSecondsTimesRateAndStops)
{
  struct Case
  {
    double rate, seconds;
    int steps;
  };
  // The step count is floor(rate × seconds): 44100 × 0.015 = 661.5 gives 661, 22050 × 0.015 =
  // 330.75 gives 330, and a zero rate gives zero steps.
  const Case cases[] = {{48000, 0.2, 9600},   {44100, 0.2, 8820},  {48000, 0.015, 720}, {44100, 0.015, 661},
                        {96000, 0.05, 4800},  {44100, 0.05, 2205}, {44100, 0.5, 22050}, {22050, 0.015, 330},
                        {0, 0.2, 0}};
  for (const auto& c : cases)
  {
    LinearRamp ramp;
    // A ramp is left mid-way from 0 toward 2, so the later reset can show that it snaps to the
    // target.
    ramp.reset(1000, 1.0);
    ramp.setTarget(2.0f);
    ramp.next();
    ramp.reset(c.rate, c.seconds);
    EXPECT_EQ(ramp.stepsToTarget, c.steps) << c.rate << " x " << c.seconds;
    EXPECT_EQ(ramp.current, 2.0f) << "a running ramp jumps to its target";
    EXPECT_EQ(ramp.countdown, 0);
  }
}

TEST(LinearRamp, NextWalksToTheExactTargetThenHolds)
{
  LinearRamp ramp;
  ramp.reset(10, 0.4);
  ramp.setTarget(1.0f);
  // reset(10, 0.4) gives 4 steps of 0.25, and after the fourth step next keeps returning the
  // target.
  const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f};
  for (float e : expected)
    EXPECT_EQ(ramp.next(), e);
  EXPECT_EQ(ramp.countdown, 0);

  // Three steps of a third do not sum to 1 in float; the last step lands on the target itself.
  LinearRamp third;
  // Three steps from 0 to 1, the case where adding the step three times would miss 1.0 in float.
  third.reset(3, 1.0);
  third.setTarget(1.0f);
  third.next();
  third.next();
  EXPECT_EQ(third.next(), 1.0f);
}

TEST(LinearRamp, SetTargetWithoutLengthJumps)
{
  LinearRamp ramp;
  ramp.setTarget(-3.0f);
  EXPECT_EQ(ramp.current, -3.0f);
  EXPECT_EQ(ramp.countdown, 0);
  EXPECT_EQ(ramp.next(), -3.0f);
}

TEST(LinearRamp, SetTargetRestartsFromCurrentValue)
{
  LinearRamp ramp;
  ramp.reset(4, 1.0);
  ramp.setTarget(4.0f);
  ramp.next(); // 1
  ramp.setTarget(0.0f);
  // The countdown restarts at the full 4 steps, and the step is (0 − 1)/4 from the current value
  // of 1.
  EXPECT_EQ(ramp.countdown, 4);
  EXPECT_EQ(ramp.step, -0.25f);
  EXPECT_EQ(ramp.next(), 0.75f);
}

TEST(LinearRamp, SkipAdvancesOrFinishes)
{
  struct Case
  {
    int n;
    float value;
    int countdownLeft;
  };
  // A ramp of 8 steps from 0 to 8.
  const Case cases[] = {{0, 0.0f, 8}, {3, 3.0f, 5}, {7, 7.0f, 1}, {8, 8.0f, 0}, {100, 8.0f, 0}};
  for (const auto& c : cases)
  {
    LinearRamp ramp;
    ramp.reset(8, 1.0);
    ramp.setTarget(8.0f);
    EXPECT_EQ(ramp.skip(c.n), c.value) << c.n;
    EXPECT_EQ(ramp.current, c.value) << c.n;
    EXPECT_EQ(ramp.countdown, c.countdownLeft) << c.n;
  }
  LinearRamp idle;
  // With no ramp running, skip(0) returns the held value unchanged.
  idle.setCurrentAndTarget(-6.0f);
  EXPECT_EQ(idle.skip(0), -6.0f);
}

TEST(LinearRamp, SetTargetIgnoresValuesEqualToTheTarget)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case
  {
    float target, value;
    bool treatedAsEqual;
  };
  const Case cases[] = {
    {1.0f, 1.0f, true},
    {1.0f, std::nextafter(1.0f, 2.0f), true}, // one epsilon, relative
    {1.0f, std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f), false},
    {1000.0f, std::nextafter(1000.0f, 2000.0f), true},
    {1000.0f, 1000.0001f, false}, // two float steps above 1000
    {0.0f, 1e-38f, true},         // below the smallest normal float, absolute
    {0.0f, 2e-38f, false},
    {-100.0f, -100.0f, true},
    {inf, inf, true},
    {inf, -inf, false},
    {nan, nan, false},
    {0.0f, nan, false},
  };
  for (const auto& c : cases)
  {
    LinearRamp ramp;
    ramp.reset(100, 1.0);
    ramp.setCurrentAndTarget(c.target);
    // A running ramp shows whether setTarget restarted it.
    ramp.target = c.target;
    ramp.countdown = 50;
    ramp.setTarget(c.value);
    if (c.treatedAsEqual)
      EXPECT_EQ(ramp.countdown, 50) << c.target << " vs " << c.value;
    else
      EXPECT_EQ(ramp.countdown, 100) << c.target << " vs " << c.value;
  }
}
