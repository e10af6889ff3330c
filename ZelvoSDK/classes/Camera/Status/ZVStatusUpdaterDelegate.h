#pragma once
// Hears that a status updater has lost its link to the camera. The status updater manager
// implements it; updaters hold it weakly and call it on the main queue.

#include <memory>

class ZVStatusUpdater;

class ZVStatusUpdaterDelegate {
 public:
  virtual ~ZVStatusUpdaterDelegate() = default;

  virtual void statusUpdaterDidDisconnect(const std::shared_ptr<ZVStatusUpdater>& statusUpdater) = 0;
};
