/*
 * Checks who receives a posted notification, in what order and on which thread. Observers register
 * with a name, an optional sender and an optional queue, and get a token for removing themselves.
 * Without a queue the callback runs inside post on the posting thread, in order of registration.
 * With a queue, post returns first and the callback runs when the queue is drained. Removal takes
 * effect at once in both cases, even for a delivery already under way.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/ValuePrinter.h"

namespace platform {
namespace {

TEST(NotificationCenterTest, DeliversToMatchingObserversInOrder) {
  NotificationCenter center;
  auto camera = std::make_shared<int>(1);
  // Holds the same value as camera at a different address. Senders are compared by identity, so
  // the camera observer must stay silent for this one.
  auto twin = std::make_shared<int>(1);  // equal, but another object
  std::vector<std::string> seen;
  auto record = [&seen](std::string tag) { return [&seen, tag](const Notification&) { seen.push_back(tag); }; };
  center.addObserver("changed", nullptr, record("name"));
  center.addObserver("", nullptr, record("all"));
  center.addObserver("changed", camera, record("camera"));
  center.addObserver("other", nullptr, record("other"));

  struct Case {
    const char* name;
    std::shared_ptr<const void> object;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"from the observed camera", camera, {"name", "all", "camera"}},
      {"from an equal object", twin, {"name", "all"}},
      {"without sender", nullptr, {"name", "all"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    center.post("changed", c.object);
    EXPECT_EQ(seen, c.expected);
  }

  Value received;
  center.addObserver("info", nullptr, [&](const Notification& n) { received = n.userInfo; });
  center.post("info", nullptr, Value::dictionary({{"k", 1}}));
  EXPECT_EQ(received, Value::dictionary({{"k", 1}}));
}

TEST(NotificationCenterTest, ObserversMayRemoveAndAddFromInsideACallback) {
  NotificationCenter center;
  std::vector<std::string> seen;
  // Both tokens are declared ahead of the callbacks, which capture them by reference. They are
  // filled in by the time post runs the first callback, so it sees the real values.
  NotificationCenter::Token self = 0, later = 0;
  self = center.addObserver("n", nullptr, [&](const Notification&) {
    seen.push_back("self");
    center.removeObserver(later);
    center.removeObserver(self);  // the running callback stays alive until it returns
    // An observer added during a post has to wait for the next one: the first post records just
    // "self", the second appends "added".
    center.addObserver("n", nullptr, [&](const Notification&) { seen.push_back("added"); });
  });
  later = center.addObserver("n", nullptr, [&](const Notification&) { seen.push_back("later"); });

  center.post("n");
  EXPECT_EQ(seen, (std::vector<std::string>{"self"}));  // removed before its turn: skipped
  center.post("n");
  EXPECT_EQ(seen, (std::vector<std::string>{"self", "added"}));
}

TEST(NotificationCenterTest, DeliversOnThePostingThread) {
  NotificationCenter center;
  std::thread::id deliveredOn;
  center.addObserver("n", nullptr, [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
  std::thread::id postedOn;
  std::thread poster([&] {
    postedOn = std::this_thread::get_id();
    center.post("n");
  });
  // The join orders the thread's writes before the comparison, so both ids can be read without a
  // lock.
  poster.join();
  EXPECT_EQ(deliveredOn, postedOn);
}

TEST(NotificationCenterTest, QueueObserversGetTheNotificationOnTheirQueue) {
  NotificationCenter center;
  int delivered = 0;
  bool onMain = false;
  center.addObserver("n", nullptr, [&](const Notification& n) {
    ++delivered;
    onMain = DispatchQueue::main()->isCurrent();
    EXPECT_EQ(n.name, "n");
  }, DispatchQueue::main());
  const auto removed = center.addObserver("n", nullptr, [&](const Notification&) { ++delivered; }, DispatchQueue::main());

  center.post("n");
  EXPECT_EQ(delivered, 0);         // not before the queue runs it
  center.removeObserver(removed);  // removed while its delivery waits: dropped
  // Two deliveries were queued by the post. One lost its observer in the meantime, so draining
  // raises the count from 0 to 1 and not to 2.
  DispatchQueue::drainMain();
  EXPECT_EQ(delivered, 1);
  EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace platform
