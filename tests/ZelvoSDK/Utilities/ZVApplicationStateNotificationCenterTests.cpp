/*
 * Checks how application state events travel from the center to its registered observers by way of
 * the main queue. Reporting an event only queues the delivery; the observer is called when
 * drainMain runs, so each test reports, drains and then reads its counters. The center does not
 * own its observers, but a delivery already queued does keep its observer alive.
 */
#include "ZelvoSDK/classes/Utilities/ZVApplicationStateNotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/dispatch/DispatchQueue.h"

namespace {

// The counters live in the test and not in the observer, so they can still be read after the
// observer has been destroyed. They must outlive it, since it holds a reference to them.
struct Counts {
  int active = 0;
  int resign = 0;
  int background = 0;
  bool offMain = false;
};

class Recorder : public ZVApplicationStateObserver {
 public:
  explicit Recorder(Counts& counts) : counts_(counts) {}
  void applicationDidBecomeActive() override { note(counts_.active); }
  void applicationWillResignActive() override { note(counts_.resign); }
  void applicationDidEnterBackground() override { note(counts_.background); }

 private:
  void note(int& count) {
    ++count;
    // The flag is set and never cleared, so a single call off the main queue is enough to fail the
    // test.
    if (!platform::DispatchQueue::main()->isCurrent()) counts_.offMain = true;
  }
  Counts& counts_;
};

// Overrides one event and leaves the other two to the base class, which shows that an observer
// need not implement them all.
class ActiveOnly : public ZVApplicationStateObserver {
 public:
  explicit ActiveOnly(Counts& counts) : counts_(counts) {}
  void applicationDidBecomeActive() override { ++counts_.active; }

 private:
  Counts& counts_;
};

void allEvents(ZVApplicationStateNotificationCenter& center) {
  center.applicationDidBecomeActive();
  center.applicationWillResignActive();
  center.applicationDidEnterBackground();
}

}  // namespace

TEST(ZVApplicationStateNotificationCenter, DeliversOnTheMainQueueEvenWhenReportedElsewhere) {
  ZVApplicationStateNotificationCenter center;
  Counts counts;
  auto observer = std::make_shared<Recorder>(counts);
  center.registerObserver(observer);

  std::thread reporter([&] { allEvents(center); });
  // Joining first makes sure that all three events have been reported, so a count of zero means
  // queued and not merely late.
  reporter.join();
  EXPECT_EQ(counts.active, 0) << "queued, not called on the reporting thread";
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(counts.active, 1);
  EXPECT_EQ(counts.resign, 1);
  EXPECT_EQ(counts.background, 1);
  EXPECT_FALSE(counts.offMain);
}

TEST(ZVApplicationStateNotificationCenter, ObserversAreHeldWeakly) {
  ZVApplicationStateNotificationCenter center;
  Counts kept;
  Counts released;
  auto keptObserver = std::make_shared<Recorder>(kept);
  auto releasedObserver = std::make_shared<Recorder>(released);
  center.registerObserver(keptObserver);
  center.registerObserver(releasedObserver);
  // This drops the only owner before an event is reported, so the registration points to nothing
  // and is skipped.
  releasedObserver.reset();

  center.applicationDidBecomeActive();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(kept.active, 1);
  EXPECT_EQ(released.active, 0);
}

TEST(ZVApplicationStateNotificationCenter, AQueuedEventKeepsItsObserverUntilDelivered) {
  ZVApplicationStateNotificationCenter center;
  Counts counts;
  auto observer = std::make_shared<Recorder>(counts);
  center.registerObserver(observer);
  center.applicationDidEnterBackground();
  // The difference from the test above is the order: the event was reported while the observer was
  // alive, so the pending delivery still reaches it.
  observer.reset();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(counts.background, 1);
}

TEST(ZVApplicationStateNotificationCenter, OnlyImplementedEventsArrive) {
  ZVApplicationStateNotificationCenter center;
  Counts counts;
  auto observer = std::make_shared<ActiveOnly>(counts);
  center.registerObserver(observer);
  allEvents(center);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(counts.active, 1);
  EXPECT_EQ(counts.resign + counts.background, 0);
}

TEST(ZVApplicationStateNotificationCenter, RegisteringTwiceDeliversTwiceUntilOneIsRemoved) {
  ZVApplicationStateNotificationCenter center;
  Counts counts;
  auto observer = std::make_shared<Recorder>(counts);
  center.registerObserver(observer);
  center.registerObserver(observer);
  // A null observer is ignored: the next event arrives twice, once for each real registration.
  center.registerObserver(nullptr);
  center.applicationDidBecomeActive();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(counts.active, 2);

  // Removes one of the two registrations, so the next event adds one (2 + 1 = 3). After the second
  // removal the count stays at 3.
  center.unregisterObserver(observer);
  center.unregisterObserver(nullptr);
  center.applicationDidBecomeActive();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(counts.active, 3);

  center.unregisterObserver(observer);
  center.applicationDidBecomeActive();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(counts.active, 3);
  // The state still reads -1 after three reported events, so it does not follow them.
  EXPECT_EQ(center.state(), -1);
}
