/*
 * Checks the text that SystemLog puts on standard error, and that the monotonic clock counts in
 * nanoseconds without running backwards.
 */
#include "platform/foundation/SystemLog.h"

#include <gtest/gtest.h>

#include "platform/foundation/MonotonicTime.h"

namespace platform {
namespace {

TEST(SystemLogTest, StandardErrorLinesCarryTheCategory) {
  SystemLog::setUseStandardError(true);
  ::testing::internal::CaptureStderr();
  // The message is printed as it stands, so %s comes out unchanged. console adds a newline just
  // when the text lacks one.
  SystemLog::write("com.zelvo.sdk", "BLE", LogType::Error, "scan %s failed");  // not a format
  SystemLog::console("plain line");
  SystemLog::console("ends with newline\n");
  const std::string out = ::testing::internal::GetCapturedStderr();
  // The switch is process-wide, so it is turned off again for later tests.
  SystemLog::setUseStandardError(false);
  EXPECT_EQ(out, "[BLE] scan %s failed\nplain line\nends with newline\n");
}

TEST(MonotonicTimeTest, TicksAreNanosecondsThatNeverGoBack) {
  const Timebase timebase = monotonicTimebase();
  EXPECT_EQ(timebase.numerator, 1u);
  EXPECT_EQ(timebase.denominator, 1u);
  uint64_t previous = monotonicTicks();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t now = monotonicTicks();
    // Equal readings are allowed, since two calls may fall on the same tick.
    EXPECT_GE(now, previous);
    previous = now;
  }
}

}  // namespace
}  // namespace platform
