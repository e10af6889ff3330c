#pragma once
// Keeps the camera awake by writing the keep-alive value to its LED setting (the newer LED
// setting when the camera has it, else the older one): once at start, then every 2.5 seconds on
// the feature's own serial queue until stopped or destroyed. Failed writes are only logged.
// Supported when the camera has either LED setting.

#include <memory>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Features/ZVCameraObservingFeature.h"
#include "ZelvoSDK/classes/Utilities/ZVGCDTimer.h"

class ZVCameraFeatureKeepAlive : public ZVCameraObservingFeature {
 public:
  static constexpr std::string_view kClassName = "ZVCameraFeatureKeepAlive";
  static constexpr int64_t kKeepAliveValue = 66;
  static constexpr double kPeriod = 2.5e9;  // nanoseconds

  explicit ZVCameraFeatureKeepAlive(const std::shared_ptr<ZVCamera>& camera);
  ~ZVCameraFeatureKeepAlive() override;

  bool isSupported() const override;

  // Sends one at once on the caller's thread and (re)starts the period; only one timer runs.
  void startKeepAlive();
  void stopKeepAlive();
  void sendKeepAlive();
  bool isRunning() const { return timer_.isRunning(); }

 private:
  ZVGCDTimer timer_;
};
