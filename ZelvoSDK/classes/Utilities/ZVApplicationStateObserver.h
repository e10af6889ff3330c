#pragma once
// What an observer of the host application's life-cycle events implements; every operation is
// optional. ZVApplicationStateNotificationCenter calls them on the main queue.

class ZVApplicationStateObserver {
 public:
  virtual ~ZVApplicationStateObserver() = default;
  virtual void applicationDidBecomeActive() {}
  virtual void applicationWillResignActive() {}
  virtual void applicationDidEnterBackground() {}
};
