/*
 * Checks that time arithmetic stops at the ends of the clock's range instead of overflowing.
 */
#include "platform/dispatch/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::Clock;

TEST(Clock, SecondsConvertToDurationsWithinTheClockRange) {
  struct Case {
    double seconds;
    Clock::Duration expected;
  };
  // 0.3 has no exact double, yet must give exactly 300'000'000 ns. Values beyond the range go to
  // the nearest end, and NaN becomes zero.
  const Case cases[] = {
      {1.5, std::chrono::milliseconds(1500)},
      {-2.0, std::chrono::seconds(-2)},
      {0.3, std::chrono::nanoseconds(300'000'000)},
      {1e-10, Clock::Duration::zero()},  // below a nanosecond
      {1e300, Clock::Duration::max()},
      {-INFINITY, Clock::Duration::min()},
      {std::numeric_limits<double>::quiet_NaN(), Clock::Duration::zero()},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::secondsToDuration(c.seconds), c.expected) << c.seconds;
}

TEST(Clock, DeadlinesHoldAtTheEndsOfTheRange) {
  const Clock::TimePoint now(std::chrono::hours(1));
  // An hour plus the largest duration exceeds the 64-bit count; a plain signed addition would be
  // undefined.
  EXPECT_EQ(platform::addSaturating(now, Clock::Duration::max()), Clock::TimePoint::max());
  EXPECT_EQ(platform::addSaturating(Clock::TimePoint::max(), std::chrono::seconds(1)), Clock::TimePoint::max());
  EXPECT_EQ(platform::addSaturating(Clock::TimePoint::min(), -std::chrono::seconds(1)), Clock::TimePoint::min());
  EXPECT_EQ(platform::addSaturating(now, std::chrono::seconds(-5)), now - std::chrono::seconds(5));
}
