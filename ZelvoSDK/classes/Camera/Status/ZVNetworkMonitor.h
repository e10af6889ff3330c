#pragma once
// Watches the link to one camera and tells its delegate when it changes. The status pollers hold
// one (the USB-Ethernet one watches the reachability of the camera's address); the discovery
// layer provides the implementations. Thread-safe; each implementation says on which queue its
// delegate hears of a change.

#include <memory>

class ZVNetworkMonitorDelegate;

class ZVNetworkMonitor {
 public:
  virtual ~ZVNetworkMonitor() = default;

  virtual bool isRunning() const = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual std::shared_ptr<ZVNetworkMonitorDelegate> delegate() const = 0;
  // Held weakly.
  virtual void setDelegate(std::weak_ptr<ZVNetworkMonitorDelegate> delegate) = 0;
};
