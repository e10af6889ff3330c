/*
 * Checks arithmetic, comparison and conversion of rational times, a value over a timescale with
 * flags beside it. Results stay exact where a common timescale exists, and a flag marks those that
 * had to be rounded.
 */
#include "platform/media/MediaTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using platform::media::Time;

TEST(MediaTimeTest, SumsAreExactOverTheCommonTimescale) {
  // 1/3 s is 10000/30000, so the sum fits the larger timescale without rounding.
  const Time sum = Time::make(1001, 30000) + Time::make(1, 3);
  EXPECT_EQ(sum.value, 1001 + 10000);
  EXPECT_EQ(sum.timescale, 30000);
  EXPECT_FALSE(sum.flags & Time::kHasBeenRounded);
  // Neither timescale divides the other, so both go to 21: 7/21 + 3/21.
  const Time mixed = Time::make(1, 3) + Time::make(1, 7);
  EXPECT_EQ(mixed.value, 10);
  EXPECT_EQ(mixed.timescale, 21);
  EXPECT_EQ(Time::make(7, 1) - Time::make(1, 1), Time::make(12, 2));
}

TEST(MediaTimeTest, InvalidAndInfiniteOperands) {
  EXPECT_FALSE((Time::invalid() + Time::make(1, 1)).isValid());
  EXPECT_FALSE(Time::make(5, 0).isValid());
  EXPECT_TRUE((Time::positiveInfinity() + Time::make(1, 1)).isPositiveInfinity());
  EXPECT_TRUE((Time::positiveInfinity() - Time::positiveInfinity()).isIndefinite());
  EXPECT_TRUE(std::isnan(Time::invalid().seconds()));
}

TEST(MediaTimeTest, ComparisonIsExactAcrossTimescales) {
  EXPECT_EQ(Time::make(1, 3), Time::make(10, 30));
  // Cross-multiplied, 333 * 3 = 999 is less than 1 * 1000.
  EXPECT_LT(Time::make(333, 1000), Time::make(1, 3));
  EXPECT_LT(Time::negativeInfinity(), Time::make(-1000000, 1));
  EXPECT_LT(Time::make(1000000, 1), Time::positiveInfinity());
}

TEST(MediaTimeTest, SecondsAndRescaling) {
  EXPECT_DOUBLE_EQ(Time::make(1001, 30000).seconds(), 1001.0 / 30000);
  const Time t = Time::makeWithSeconds(1.5, 600);
  EXPECT_EQ(t.value, 900);
  EXPECT_EQ(t.timescale, 600);
  // 10/3 is 3.33, which becomes 3 and sets the flag.
  const Time rounded = Time::make(1, 3).convertScale(10);
  EXPECT_EQ(rounded.value, 3);
  EXPECT_TRUE(rounded.flags & Time::kHasBeenRounded);
}

}  // namespace
