#pragma once
// Hears that a status updater came or went. The camera object implements it; the status updater
// manager holds it weakly and calls it asynchronously on the main queue.

#include <memory>

class ZVStatusUpdater;
class ZVStatusUpdaterManager;

class ZVStatusUpdaterManagerDelegate {
 public:
  virtual ~ZVStatusUpdaterManagerDelegate() = default;

  virtual void statusUpdaterManagerDidRegisterStatusUpdater(const std::shared_ptr<ZVStatusUpdaterManager>& manager,
                                                            const std::shared_ptr<ZVStatusUpdater>& statusUpdater) = 0;
  // The updater is already out of the manager's table, so isActive() reflects the loss.
  virtual void statusUpdaterManagerDidUnregisterStatusUpdater(
      const std::shared_ptr<ZVStatusUpdaterManager>& manager,
      const std::shared_ptr<ZVStatusUpdater>& statusUpdater) = 0;
};
