#pragma once
// Watches the link between the host's address and a camera's (the USB-Ethernet link) and tells
// its delegate, on the main queue, each time the pair's reachability changes, with whether the
// camera can be reached now. Created stopped;
// stops when it goes away. Any thread may start and stop it.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "ZelvoSDK/classes/Camera/Status/ZVNetworkMonitor.h"
#include "ZelvoSDK/classes/Camera/Status/ZVNetworkMonitorDelegate.h"
#include "ZelvoSDK/classes/Utilities/Reachability/ZVNetworkReachability.h"

class ZVIPNetworkMonitor : public ZVNetworkMonitor, public std::enable_shared_from_this<ZVIPNetworkMonitor> {
 public:
  static std::shared_ptr<ZVIPNetworkMonitor> create(const std::string& localAddress, const std::string& remoteAddress);
  ~ZVIPNetworkMonitor() override;

  bool isRunning() const override { return running_.load(); }
  void start() override;
  void stop() override;
  std::shared_ptr<ZVNetworkMonitorDelegate> delegate() const override;
  void setDelegate(std::weak_ptr<ZVNetworkMonitorDelegate> delegate) override;

  const std::shared_ptr<ZVNetworkReachability>& reachability() const { return reachability_; }

 private:
  explicit ZVIPNetworkMonitor(std::shared_ptr<ZVNetworkReachability> reachability);

  const std::shared_ptr<ZVNetworkReachability> reachability_;
  std::atomic<bool> running_{false};
  mutable std::mutex mutex_;
  std::weak_ptr<ZVNetworkMonitorDelegate> delegate_;
};
