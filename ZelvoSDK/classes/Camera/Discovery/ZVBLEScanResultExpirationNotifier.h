#pragma once
// Keeps the latest BLE result of each camera identifier and tells its delegate, on the main
// queue, when one reaches its expiration date without a newer result replacing it. One timer,
// on the notifier's serial queue, waits for the earliest expiration date.
// The table is touched only on that queue; any thread may enqueue, pause and resume.

#include <map>
#include <memory>
#include <string>

#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResultExpirationNotifierDelegate.h"
#include "ZelvoSDK/classes/Utilities/ZVApplicationStateObserver.h"
#include "ZelvoSDK/classes/Utilities/ZVGCDTimer.h"
#include "platform/dispatch/DispatchQueue.h"

class ZVBLEScanResultExpirationNotifier : public ZVApplicationStateObserver,
                                          public std::enable_shared_from_this<ZVBLEScanResultExpirationNotifier> {
 public:
  static std::shared_ptr<ZVBLEScanResultExpirationNotifier> create();
  ~ZVBLEScanResultExpirationNotifier() override;

  std::shared_ptr<ZVBLEScanResultExpirationNotifierDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ZVBLEScanResultExpirationNotifierDelegate> delegate) { delegate_ = std::move(delegate); }

  // Replaces a waiting result of the same identifier; a result without identifier is ignored.
  void enqueueScanResult(const std::shared_ptr<ZVBLEScanResult>& scanResult);
  // Stops the timer; resume() reports at once what lapsed meanwhile.
  void pause();
  void resume();

  const platform::DispatchQueuePtr& queue() const { return queue_; }

 private:
  ZVBLEScanResultExpirationNotifier();
  void scheduleNextExpiration();  // on queue_
  void timerDidFire();            // on queue_

  std::weak_ptr<ZVBLEScanResultExpirationNotifierDelegate> delegate_;
  std::map<std::string, std::shared_ptr<ZVBLEScanResult>> scanResults_;  // on queue_
  const platform::DispatchQueuePtr queue_;
  ZVGCDTimer timer_;
};
