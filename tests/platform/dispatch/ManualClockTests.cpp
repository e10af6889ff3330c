/*
 * Drives a clock whose time moves when advance() is called, then checks which scheduled calls ran,
 * in what order and what time they saw. Due calls have run by the time advance() returns, so plain
 * locals captured by reference can be checked straight after it. Calls that are not yet due stay
 * pending and can be cancelled by token. The last test swaps the process-wide clock and must put
 * the system one back for the tests that follow.
 */
#include "platform/dispatch/ManualClock.h"

#include <gtest/gtest.h>

#include "DispatchTestSupport.h"

using namespace std::chrono_literals;
using platform::Clock;
using platform::ManualClock;

namespace {

// Reads the clock at the moment of the call, so a callback that fires two seconds after start
// yields a text such as "b1@2000".
std::string at(const ManualClock& clock, Clock::TimePoint start, const std::string& name) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count();
  return name + "@" + std::to_string(ms);
}

}  // namespace

TEST(ManualClock, FiresDueCallsInDeadlineOrderWithNowAtEachDeadline) {
  ManualClock clock;
  const auto start = clock.now();
  std::vector<std::string> fired;
  // The name is copied into the returned callback because the parameter is gone by the time the
  // callback runs; the other captures are locals that outlive the advance.
  auto record = [&](std::string name) { return [&, name] { fired.push_back(at(clock, start, name)); }; };
  clock.scheduleAfter(3s, record("c"));
  clock.scheduleAfter(1s, record("a"));
  clock.scheduleAfter(2s, record("b1"));
  clock.scheduleAfter(2s, record("b2"));  // same deadline: scheduling order
  clock.scheduleAfter(10s, record("late"));

  clock.advance(5s);

  EXPECT_EQ(fired, (std::vector<std::string>{"a@1000", "b1@2000", "b2@2000", "c@3000"}));
  EXPECT_EQ(clock.now(), start + 5s);
  EXPECT_EQ(clock.pendingCount(), 1u);
  EXPECT_EQ(clock.nextDeadline(), start + 10s);
}

TEST(ManualClock, CallsScheduledWhileAdvancingFireInTheSameAdvanceWhenDue) {
  ManualClock clock;
  const auto start = clock.now();
  std::vector<std::string> fired;
  clock.scheduleAfter(1s, [&] {
    fired.push_back(at(clock, start, "first"));
    // Scheduled at 1 s, so it is due at 2 s, inside the advance to 3 s. The next one is due at 6 s
    // and stays pending.
    clock.scheduleAfter(1s, [&] { fired.push_back(at(clock, start, "inside")); });
    clock.scheduleAfter(5s, [&] { fired.push_back(at(clock, start, "beyond")); });
  });

  clock.advance(3s);

  EXPECT_EQ(fired, (std::vector<std::string>{"first@1000", "inside@2000"}));
  EXPECT_EQ(clock.pendingCount(), 1u);
}

TEST(ManualClock, PastDeadlineFiresOnTheNextAdvanceWithoutMovingTimeBack) {
  ManualClock clock;
  clock.advance(10s);
  const auto now = clock.now();
  Clock::TimePoint seen{};
  clock.schedule(now - 5s, [&] { seen = clock.now(); });

  // A zero step is enough to run an overdue call, which must see the present time and not its own
  // earlier deadline.
  clock.advance(0s);

  EXPECT_EQ(seen, now);
  EXPECT_EQ(clock.now(), now);
}

TEST(ManualClock, CancelledCallNeverFires) {
  ManualClock clock;
  bool fired = false;
  auto token = clock.scheduleAfter(1s, [&] { fired = true; });
  auto firedToken = clock.scheduleAfter(1ms, [] {});
  // Fires the 1 ms call and leaves the 1 s call pending, so the cancels below meet a pending, an
  // already cancelled and an already fired token.
  clock.advance(1ms);

  EXPECT_NE(token, 0u);
  EXPECT_TRUE(clock.cancel(token));
  EXPECT_FALSE(clock.cancel(token));
  EXPECT_FALSE(clock.cancel(firedToken));
  clock.advance(5s);
  EXPECT_FALSE(fired);
  EXPECT_EQ(clock.pendingCount(), 0u);
  // With nothing pending, the next deadline falls back to the present time.
  EXPECT_EQ(clock.nextDeadline(), clock.now());
}

TEST(ManualClock, InstallReplacesTheProcessClockUntilReset) {
  auto clock = ManualClock::install();
  EXPECT_EQ(Clock::current(), clock);
  Clock::setCurrent(nullptr);
  EXPECT_EQ(Clock::current(), Clock::system());
  EXPECT_NE(Clock::system(), nullptr);
}
