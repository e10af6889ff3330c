/*
 * Checks times kept as a value over a timescale: comparing, adding, rescaling and multiplying
 * them, and the ranges built from them. Results stay exact where the timescales allow it;
 * otherwise they are rounded and carry a flag saying so. Overflow turns into an infinity and
 * meaningless operations into an invalid time, so callers can test the result instead of guarding
 * each step. Many checks compare times with ==, which goes by the instant and not by the
 * timescale, so value() and timescale() are read separately where the representation matters.
 */
#include "platform/media/Time.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/media/TimeRange.h"

namespace platform::media {
namespace {

TEST(TimeTest, ComparesExactlyAcrossTimescales) {
  EXPECT_EQ(Time::make(3003, 90000), Time::make(1001, 30000));
  // Cross-multiplied, 1 × 1000000 = 1000000 lies between 333333 × 3 = 999999 and 333334 × 3 =
  // 1000002, so neither neighbour equals a third.
  EXPECT_LT(Time::make(1, 3), Time::make(333334, 1000000));
  EXPECT_GT(Time::make(1, 3), Time::make(333333, 1000000));
  // Invalid times are equal to each other and below every valid time.
  EXPECT_EQ(Time::invalid(), Time::make(5, 0));
  EXPECT_LT(Time::invalid(), Time::negativeInfinity());
  // The infinities lie outside the whole finite range, even beyond the extreme 64-bit values.
  EXPECT_LT(Time::negativeInfinity(), Time::make(INT64_MIN, 1));
  EXPECT_GT(Time::positiveInfinity(), Time::make(INT64_MAX, 1));
}

TEST(TimeTest, SumsAreExactOverTheCommonTimescale) {
  // The common timescale of 3 and 2 is 6: 2/6 + 3/6 = 5/6, with nothing lost.
  const Time sum = Time::make(1, 3) + Time::make(1, 2);
  EXPECT_EQ(sum.value(), 5);
  EXPECT_EQ(sum.timescale(), 6);
  EXPECT_FALSE(sum.hasBeenRounded());
  Time frames = Time::zero();
  // Thirty frames of 3003 ticks add up to exactly 90090 ticks; rounding in a single step would
  // accumulate and show here.
  for (int i = 0; i < 30; ++i) frames += Time::make(3003, 90000);
  EXPECT_EQ(frames, Time::make(90090, 90000));
  EXPECT_EQ((Time::make(900000, 90000) - Time::make(3003, 90000)).value(), 896997);
}

TEST(TimeTest, TimescalesWithoutASmallCommonMultipleRound) {
  // Consecutive numbers share no factor, so the smallest common timescale is their product, about
  // 4.6e18. The sum uses the larger of the two timescales instead, where the second operand is
  // rounded to one tick: 1 + 1 = 2.
  const Time a = Time::make(1, 2147483647);
  const Time b = Time::make(1, 2147483646);
  const Time sum = a + b;
  EXPECT_TRUE(sum.isValid());
  EXPECT_TRUE(sum.hasBeenRounded());
  EXPECT_EQ(sum.timescale(), 2147483647);
  EXPECT_EQ(sum.value(), 2);
}

TEST(TimeTest, InvalidAndInfiniteOperands) {
  EXPECT_FALSE((Time::invalid() + Time::make(1, 1)).isValid());
  EXPECT_TRUE((Time::positiveInfinity() + Time::make(1, 1)).isPositiveInfinity());
  // The difference of two equal infinities has no defined value, so it is invalid and not zero.
  EXPECT_FALSE((Time::positiveInfinity() - Time::positiveInfinity()).isValid());
  // Overflow saturates to an infinity instead of wrapping round to a negative time.
  EXPECT_TRUE((Time::make(INT64_MAX, 1) + Time::make(1, 1)).isPositiveInfinity());
  EXPECT_TRUE(std::isnan(Time::invalid().seconds()));
  EXPECT_DOUBLE_EQ(Time::make(900000, 90000).seconds(), 10.0);
}

TEST(TimeTest, ConvertScaleRoundsToTheNearestTick) {
  // 1001 × 1000 / 30000 is about 33.37, so the nearest tick is 33 and the flag is set. The next
  // case divides evenly, 3003 / 3 = 1001, and leaves it clear.
  const Time t = Time::make(1001, 30000).convertScale(1000);
  EXPECT_EQ(t.value(), 33);
  EXPECT_TRUE(t.hasBeenRounded());
  const Time exact = Time::make(3003, 90000).convertScale(30000);
  EXPECT_EQ(exact.value(), 1001);
  EXPECT_FALSE(exact.hasBeenRounded());
  EXPECT_EQ(Time::make(-5, 10).convertScale(1).value(), -1);  // −0.5 rounds away from zero
  EXPECT_EQ(Time::makeWithSeconds(10.0, 90000), Time::make(900000, 90000));
}

// The direction of rounding depends on which timescale is finer, not on the size of the remainder.
// 1/30000 s is 33.3 µs and becomes 34, while 5/3000000 s is 1.67 µs and becomes 1. The exception
// is a small negative value going coarser: -0.33 µs becomes -1, although -1.67 µs also becomes -1.
TEST(TimeTest, QuickTimeRoundingTowardZeroWhenCoarserAndAwayWhenFiner) {
  struct Case {
    Time time;
    int64_t microseconds;
  };
  const Case cases[] = {
      // To a finer timescale (30000 or 3 → 1,000,000): away from zero.
      {Time::make(1, 30000), 34},
      {Time::make(-1, 30000), -34},
      {Time::make(1001, 30000), 33367},
      {Time::make(-1001, 30000), -33367},
      {Time::make(2002, 30000), 66734},
      {Time::make(3003, 30000), 100100},  // exact
      {Time::make(1, 3), 333334},
      // To a coarser timescale (3,000,000 or 1e9 → 1,000,000): toward zero, but a negative value
      // never becomes 0.
      {Time::make(1, 3000000), 0},
      {Time::make(-1, 3000000), -1},
      {Time::make(2, 3000000), 0},
      {Time::make(5, 3000000), 1},
      {Time::make(-5, 3000000), -1},
      {Time::make(-7, 3000000), -2},
      {Time::make(1999, 1000000000), 1},
      {Time::make(-1999, 1000000000), -1},
      // Exact values stay exact.
      {Time::make(0, 30000), 0},
      {Time::make(-3, 1000), -3000},
      {Time::make(12345678, 1000000), 12345678},
  };
  for (const auto& c : cases) {
    const Time converted = c.time.convertScale(1000000, Time::RoundingMethod::QuickTime);
    EXPECT_EQ(converted.value(), c.microseconds) << c.time.value() << "/" << c.time.timescale();
    EXPECT_EQ(converted.timescale(), 1000000);
    // Comparison is exact across timescales, so a converted time that differs from its source is
    // one that was rounded; the flag must agree.
    EXPECT_EQ(converted.hasBeenRounded(), converted != c.time) << c.time.value() << "/" << c.time.timescale();
  }
  // The default method still rounds to the nearest tick.
  EXPECT_EQ(Time::make(1, 30000).convertScale(1000000).value(), 33);
  // -0.33 µs goes to 0 here, where the QuickTime method gives -1.
  EXPECT_EQ(Time::make(-1, 3000000).convertScale(1000000).value(), 0);
}

TEST(TimeTest, MultipliesByIntegersAndRealNumbers) {
  // One million nanoseconds are 1 ms, so the product is -16 ms.
  EXPECT_EQ(Time::make(1000000, 1000000000) * -16, Time::make(-16, 1000));
  EXPECT_EQ((Time::make(3, 7) * 5).timescale(), 7);
  // Three times half the maximum does not fit in 64 bits; the sign of the product chooses the
  // infinity.
  EXPECT_TRUE((Time::make(INT64_MAX / 2, 1) * 3).isPositiveInfinity());
  EXPECT_TRUE((Time::make(INT64_MAX / 2, 1) * -3).isNegativeInfinity());
  EXPECT_FALSE((Time::invalid() * 3).isValid());

  const Time quarter = Time::make(4000000, 1000000).multiplyByFloat64(0.25);
  EXPECT_EQ(quarter, Time::make(1, 1));
  EXPECT_FALSE(quarter.hasBeenRounded());
  // A third of a single tick rounds down to 0, and the flag is what tells it from a true zero.
  const Time third = Time::make(1, 1000).multiplyByFloat64(1.0 / 3.0);
  EXPECT_EQ(third.value(), 0);
  EXPECT_TRUE(third.hasBeenRounded());
  EXPECT_FALSE(Time::make(1, 1).multiplyByFloat64(std::nan("")).isValid());
}

// The range is half open, so two ranges laid end to end do not share the instant where they meet.
// The end is start plus duration: 90000 + 3003 = 93003 ticks.
TEST(TimeRangeTest, ContainsItsStartButNotItsEnd) {
  const TimeRange range = TimeRange::make(Time::make(1, 1), Time::make(3003, 90000));
  EXPECT_TRUE(range.isValid());
  EXPECT_TRUE(range.containsTime(Time::make(1, 1)));
  EXPECT_FALSE(range.containsTime(range.end()));
  EXPECT_EQ(range.end(), Time::make(93003, 90000));
  // A negative duration makes the range invalid; it is not turned round.
  EXPECT_FALSE(TimeRange::make(Time::make(1, 1), Time::make(-1, 1)).isValid());
  EXPECT_EQ(TimeRange::fromTimeToTime(Time::make(1, 2), Time::make(3, 2)).duration, Time::make(1, 1));
}

}  // namespace
}  // namespace platform::media
