#pragma once
// Waits, with a time-out, until a camera's access-point address becomes reachable. The
// completion runs once: when the address is (or becomes) reachable, when the time-out passes
// (SDK error 3), or when the caller stops the wait; it is dropped once called.
// Start and stop on the main queue; changes and the time-out arrive there. The time-out runs on
// platform::Clock.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ZelvoSDK/classes/Utilities/Reachability/ZVNetworkReachability.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Error.h"

class ZVWiFiAccessPointReachability : public std::enable_shared_from_this<ZVWiFiAccessPointReachability> {
 public:
  using Completion = std::function<void(ZVWiFiAccessPointReachability& reachability, platform::ErrorPtr error)>;

  static constexpr std::string_view kTimeoutMessage = "WiFi Access point reachability timed out";

  static std::shared_ptr<ZVWiFiAccessPointReachability> create(const std::string& ipAddress);
  ~ZVWiFiAccessPointReachability();

  bool isReachable() const;
  // `timeout` in seconds; 0 waits until stopMonitoring.
  void startMonitoringWithTimeout(double timeout, Completion completionBlock);
  void stopMonitoring();

  const std::shared_ptr<ZVNetworkReachability>& reachability() const { return reachability_; }

 private:
  explicit ZVWiFiAccessPointReachability(std::shared_ptr<ZVNetworkReachability> reachability);
  void cancelTimer();

  const std::shared_ptr<ZVNetworkReachability> reachability_;
  std::mutex mutex_;
  Completion completionBlock_;
  std::shared_ptr<platform::Clock> timerClock_;
  platform::Clock::Token timer_ = 0;
};
