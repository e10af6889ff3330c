/*
 * Turns the status callbacks of a ZVNetworkReachability into delegate calls. The monitor owns the
 * reachability object, whose callback refers back to it only weakly; start and stop pass straight
 * through to it.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVIPNetworkMonitor.h"

ZVIPNetworkMonitor::ZVIPNetworkMonitor(std::shared_ptr<ZVNetworkReachability> reachability)
    : reachability_(std::move(reachability)) {}

std::shared_ptr<ZVIPNetworkMonitor> ZVIPNetworkMonitor::create(const std::string& localAddress,
                                                               const std::string& remoteAddress) {
  auto monitor = std::shared_ptr<ZVIPNetworkMonitor>(
      new ZVIPNetworkMonitor(ZVNetworkReachability::createWithLocalAddress(localAddress, remoteAddress)));
  // A strong pointer in the block would form a cycle through reachability_, and the destructor
  // that stops monitoring would never run.
  std::weak_ptr<ZVIPNetworkMonitor> weak = monitor;
  monitor->reachability_->setReachabilityStatusChangeBlock([weak](int64_t status) {
    auto self = weak.lock();
    if (!self) return;
    // delegate() releases the mutex before returning, so the delegate may call setDelegate from
    // inside networkDidChange.
    if (auto delegate = self->delegate()) {
      delegate->networkDidChange(self, status == ZVNetworkReachability::ZVNetworkReachabilityStatusReachable);
    }
  });
  return monitor;
}

ZVIPNetworkMonitor::~ZVIPNetworkMonitor() { reachability_->stopMonitoring(); }

void ZVIPNetworkMonitor::start() {
  reachability_->startMonitoring();
  running_ = true;
}

void ZVIPNetworkMonitor::stop() {
  reachability_->stopMonitoring();
  running_ = false;
}

std::shared_ptr<ZVNetworkMonitorDelegate> ZVIPNetworkMonitor::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVIPNetworkMonitor::setDelegate(std::weak_ptr<ZVNetworkMonitorDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}
