/*
 * Checks when a group's notify blocks and wait() are released: once every async task has finished
 * and every enter() has its leave(). Gates hold tasks back, so a test can look at the group while
 * work is still open.
 */
#include "platform/dispatch/DispatchGroup.h"

#include <gtest/gtest.h>

#include <atomic>

#include "DispatchTestSupport.h"

using dispatch_test::eventually;
using dispatch_test::Gate;
using platform::DispatchGroup;
using platform::DispatchQueue;

TEST(DispatchGroup, NotifyRunsOnceAfterEveryTaskLeft) {
  DispatchGroup group;
  Gate gate;
  std::atomic<int> done{0};
  std::atomic<bool> manualLeft{false};
  // Plain variables are enough, since the notify block runs on the main queue, which the test
  // drains itself.
  int notified = 0, doneAtNotify = -1;
  bool manualAtNotify = false;
  auto queue = DispatchQueue::createConcurrent("com.zelvo.test.group");
  for (int i = 0; i < 5; ++i) {
    group.async(queue, [&] {
      gate.wait();
      ++done;
    });
  }
  group.enter();
  group.notify(DispatchQueue::main(), [&] {
    ++notified;
    doneAtNotify = done;
    manualAtNotify = manualLeft;
  });
  gate.open();
  ASSERT_TRUE(eventually([&] { return done == 5; }));
  DispatchQueue::drainMain();
  EXPECT_EQ(notified, 0);  // the manual enter() is still open

  manualLeft = true;
  group.leave();
  EXPECT_TRUE(DispatchQueue::runMainUntil([&] { return notified > 0; }));
  // Gives a wrongly repeated notification the chance to run before the count is checked.
  DispatchQueue::drainMain();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(doneAtNotify, 5);
  EXPECT_TRUE(manualAtNotify);
}

TEST(DispatchGroup, NotifyOnAnEmptyGroupRunsAtOnceAndAnExtraLeaveIsIgnored) {
  DispatchGroup group;
  auto queue = DispatchQueue::createSerial("com.zelvo.test.group");
  group.leave();
  std::atomic<int> notified{0};
  group.notify(queue, [&] { ++notified; });
  // The queue is serial, so an empty sync() returns only after the blocks queued before it have
  // run.
  queue->sync([] {});
  EXPECT_EQ(notified, 1);

  group.enter();  // the stray leave() above did not leave the count below zero
  group.notify(queue, [&] { ++notified; });
  // Had the early leave() brought the count to -1, the enter() would only bring it back to 0 and
  // this notification would run now.
  queue->sync([] {});
  EXPECT_EQ(notified, 1);
  group.leave();
  queue->sync([] {});
  EXPECT_EQ(notified, 2);
}

TEST(DispatchGroup, WaitReturnsOnceTheLastTaskLeft) {
  DispatchGroup group;
  std::atomic<int> done{0};
  for (int i = 0; i < 20; ++i) {
    group.async(DispatchQueue::global(), [&] { ++done; });
  }
  group.wait();
  EXPECT_EQ(done, 20);
}

TEST(DispatchGroup, ReleasedGroupStillNotifiesWhenItsTasksFinish) {
  Gate gate;
  std::atomic<bool> notified{false};
  {
    // The group is destroyed while its task still waits at the gate. The gate and flag are
    // declared outside this block, because the task and the notification use them by reference
    // afterwards.
    DispatchGroup group;
    group.async(DispatchQueue::global(), [&] { gate.wait(); });
    group.notify(DispatchQueue::main(), [&] { notified = true; });
  }
  gate.open();
  EXPECT_TRUE(DispatchQueue::runMainUntil([&] { return notified.load(); }));
}
