#pragma once
// Hears of a change of the link a network monitor watches, with the state it changed to.

#include <memory>

class ZVNetworkMonitor;

class ZVNetworkMonitorDelegate {
 public:
  virtual ~ZVNetworkMonitorDelegate() = default;

  // `reachable`: whether the camera can be reached after the change.
  virtual void networkDidChange(const std::shared_ptr<ZVNetworkMonitor>& monitor, bool reachable) = 0;
};
