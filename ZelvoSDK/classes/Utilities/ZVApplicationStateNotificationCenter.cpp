/*
 * Fans each application event out to the registered observers. The three event methods differ only
 * in the member pointer they give to deliver(), which collects the live observers under the lock
 * and then, outside it, queues one main-queue call for each. Registration and delivery share one
 * list guarded by the mutex.
 */
#include "ZelvoSDK/classes/Utilities/ZVApplicationStateNotificationCenter.h"

#include <algorithm>

#include "platform/dispatch/DispatchQueue.h"

ZVApplicationStateNotificationCenter& ZVApplicationStateNotificationCenter::defaultCenter() {
  // Never deleted, so the center stays usable while other static objects are destroyed at exit.
  static ZVApplicationStateNotificationCenter* center = new ZVApplicationStateNotificationCenter;
  return *center;
}

void ZVApplicationStateNotificationCenter::registerObserver(const std::shared_ptr<ZVApplicationStateObserver>& observer) {
  if (!observer) return;
  std::lock_guard lock(mutex_);
  observers_.push_back(observer);
}

void ZVApplicationStateNotificationCenter::unregisterObserver(
    const std::shared_ptr<ZVApplicationStateObserver>& observer) {
  if (!observer) return;
  std::lock_guard lock(mutex_);
  // Expired entries lock to null and can't equal the non-null observer; they stay until deliver()
  // prunes them.
  auto slot = std::find_if(observers_.begin(), observers_.end(),
                           [&](const std::weak_ptr<ZVApplicationStateObserver>& held) { return held.lock() == observer; });
  if (slot != observers_.end()) observers_.erase(slot);
}

void ZVApplicationStateNotificationCenter::applicationDidBecomeActive() {
  deliver(&ZVApplicationStateObserver::applicationDidBecomeActive);
}

void ZVApplicationStateNotificationCenter::applicationWillResignActive() {
  deliver(&ZVApplicationStateObserver::applicationWillResignActive);
}

void ZVApplicationStateNotificationCenter::applicationDidEnterBackground() {
  deliver(&ZVApplicationStateObserver::applicationDidEnterBackground);
}

// The receivers are fixed when the event is reported: an observer unregistered after that still
// gets its queued call.
void ZVApplicationStateNotificationCenter::deliver(void (ZVApplicationStateObserver::*event)()) {
  std::vector<std::shared_ptr<ZVApplicationStateObserver>> live;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [](const std::weak_ptr<ZVApplicationStateObserver>& held) { return held.expired(); });
    for (const auto& held : observers_) {
      // An observer can still expire after the erase above, as its owners don't take this mutex.
      if (auto observer = held.lock()) live.push_back(std::move(observer));
    }
  }
  // Each queued call keeps its observer alive until it has run.
  auto main = platform::DispatchQueue::main();
  for (auto& observer : live) {
    main->async([observer = std::move(observer), event] { ((*observer).*event)(); });
  }
}
