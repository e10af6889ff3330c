#pragma once
// Hands the host application's life-cycle events to registered observers, each call queued on the
// main queue. The center subscribes to nothing itself: whoever learns of an event calls the event
// operation. Any thread may register, unregister or report an event.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ZelvoSDK/classes/Utilities/ZVApplicationStateObserver.h"

class ZVApplicationStateNotificationCenter {
 public:
  static ZVApplicationStateNotificationCenter& defaultCenter();

  ZVApplicationStateNotificationCenter() = default;

  // Observers are held weakly; one that goes away receives nothing more. An observer registered
  // twice is called twice; null is ignored.
  void registerObserver(const std::shared_ptr<ZVApplicationStateObserver>& observer);
  // Removes the first registration of `observer`.
  void unregisterObserver(const std::shared_ptr<ZVApplicationStateObserver>& observer);

  void applicationDidBecomeActive();
  void applicationWillResignActive();
  void applicationDidEnterBackground();

  int64_t state() const { return -1; }

 private:
  void deliver(void (ZVApplicationStateObserver::*event)());

  std::mutex mutex_;
  std::vector<std::weak_ptr<ZVApplicationStateObserver>> observers_;
};
