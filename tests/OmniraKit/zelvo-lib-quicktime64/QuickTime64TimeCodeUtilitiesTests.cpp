#include <gtest/gtest.h>

#include "zelvo-lib-quicktime64/QuickTime64TimeCodeUtilities.h"

namespace {

struct Case {
  uint32_t sampleDuration, timeScale, offset;
  bool drop;
  uint32_t h, m, s, f;
  const char* expected;
};

TEST(QuickTime64TimeCodeUtilities, AdvancesAndFormats) {
  const Case cases[] = {
      {1001, 30000, 0, true, 1, 0, 0, 0, "01:00:00:00"},
      {1001, 30000, 1800, true, 1, 0, 0, 0, "01:01:00:02"},  // minute 1 skips frames 0 and 1
      {1001, 30000, 17982, true, 0, 0, 0, 0, "00:10:00:00"},  // the tenth minute keeps them
      {1000, 30000, 31, false, 0, 0, 59, 29, "00:01:01:00"},
      {1000, 25000, 0, false, 23, 59, 59, 24, "23:59:59:24"},
      {1000, 25000, 1, false, 23, 59, 59, 24, "00:00:00:00"},  // non-drop hours wrap at 24
      {1000, 120000, 60, false, 0, 0, 0, 0, "00:00:00:30"},    // 120 fps counts at 60
      {0, 30000, 0, false, 0, 0, 0, 0, ""},
      {1, 1000, 1000, false, 0, 0, 0, 0, "00:00:01:00"},            // 1000 fps counts at 60
      {2, 0xFFFFFFFF, 0, false, 0, 0, 0, 0, "00:00:00:00"},        // the largest time scale
      {2, 0xFFFFFFFF, 0, true, 1, 0, 0, 0, "00:00:00:00"},
      {1001, 60000, 3600, true, 0, 0, 0, 0, "00:01:00:04"},   // 59.94 drops four a minute
      {1001, 60000, 35964, true, 0, 0, 0, 0, "00:10:00:00"},  // but not in the tenth
      {1001, 60000, 150, true, 0, 10, 0, 0, "00:10:02:30"},
      // Frame numbers that 32 bits cannot count are refused, not wrapped.
      {1000, 30000, 0, false, 40000, 0, 0, 0, ""},
      {1000, 30000, 0xFFFFFFFF, false, 0, 0, 1, 0, ""},
      {1001, 30000, 0xFFFFFFFF, true, 0, 0, 1, 0, ""},
      {1000, 30000, 0xFFFFFFFF - 30, false, 0, 0, 1, 0, "00:12:56:15"},  // the last number that fits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuickTime64TimeCodeUtilities::GetTimeCode(c.sampleDuration, c.timeScale, c.offset, c.drop, c.h, c.m, c.s, c.f, ':'),
              c.expected)
        << c.sampleDuration << "/" << c.timeScale << " +" << c.offset;
  }
}

}  // namespace
