#include "platform/dispatch/SystemClock.h"

#include <gtest/gtest.h>

#include <thread>

#include "DispatchTestSupport.h"

using namespace std::chrono_literals;
using dispatch_test::Gate;
using platform::SystemClock;

// Only deadlines that are already due are used, so nothing here waits on real time.

TEST(SystemClock, RunsDueCallsOnItsOwnThreadInDeadlineOrder) {
  SystemClock clock;
  Gate holding, released, done;
  std::vector<std::string> fired;  // written on the clock's thread only
  std::thread::id callThread;
  const auto now = clock.now();
  clock.schedule(now - 10s, [&] {
    callThread = std::this_thread::get_id();
    holding.open();
    released.wait();
  });
  ASSERT_TRUE(holding.wait());
  // While the clock's thread is held, queue calls that are all due, out of order.
  clock.schedule(now - 1s, [&] { fired.push_back("c"); });
  clock.schedule(now - 3s, [&] { fired.push_back("a"); });
  clock.schedule(now - 2s, [&] { fired.push_back("b1"); });
  clock.schedule(now - 2s, [&] { fired.push_back("b2"); });
  clock.schedule(now, [&] { done.open(); });
  released.open();

  ASSERT_TRUE(done.wait());
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b1", "b2", "c"}));
  EXPECT_NE(callThread, std::this_thread::get_id());
}

TEST(SystemClock, CancelledCallNeverFiresAndPendingCallsAreReleasedWithTheClock) {
  auto captured = std::make_shared<int>(0);
  {
    SystemClock clock;
    auto token = clock.schedule(clock.now() + 1h, [captured] { ++*captured; });
    clock.schedule(clock.now() + 2h, [captured] { ++*captured; });
    EXPECT_TRUE(clock.cancel(token));
    EXPECT_FALSE(clock.cancel(token));
    EXPECT_EQ(captured.use_count(), 2);
  }
  EXPECT_EQ(captured.use_count(), 1);
  EXPECT_EQ(*captured, 0);
}
