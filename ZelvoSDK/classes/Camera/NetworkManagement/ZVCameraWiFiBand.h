#pragma once
// The band of the camera's own access point (0 the 2.4 GHz band, 1 the 5 GHz band) and its
// choice. Supported when the camera lists the band-select command. The band follows the camera's
// status for the feature's whole life; the supported bands are read once, at creation.
//
// Threads: any thread may read and call. The band is updated on the thread that posts the
// camera's status change (the main queue); the delegate hears of it on the main queue.
// setBand's completion runs where the command's response arrives.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeature.h"
#include "ZelvoSDK/classes/Camera/NetworkManagement/ZVCameraWiFiBandDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"

class ZVCamera;

class ZVCameraWiFiBand : public ZVCameraFeature, public std::enable_shared_from_this<ZVCameraWiFiBand> {
 public:
  static constexpr std::string_view kClassName = "ZVCameraWiFiBand";
  static constexpr int64_t kBand2_4GHz = 0;
  static constexpr int64_t kBand5GHz = 1;

  // Reads band and supported bands from the camera's state and observes its status changes.
  static std::shared_ptr<ZVCameraWiFiBand> create(const std::shared_ptr<ZVCamera>& camera);
  ~ZVCameraWiFiBand() override;

  bool isSupported() const override;
  int64_t band() const { return band_.load(); }
  const std::vector<int64_t>& supportedWiFiBands() const { return supportedWiFiBands_; }
  std::shared_ptr<ZVCameraWiFiBandDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraWiFiBandDelegate> delegate);

  // The band changes only when the camera reports it in its status.
  void setBand(int64_t band, std::function<void(platform::ErrorPtr error)> completion);

  // The band a camera's state reports: its band when 5 GHz is available (0 when unreported),
  // else 0.
  static int64_t bandOfCamera(const ZVCamera& camera);

 private:
  explicit ZVCameraWiFiBand(const std::shared_ptr<ZVCamera>& camera);
  void statusDidChange(const platform::Notification& notification);

  std::atomic<int64_t> band_{kBand2_4GHz};
  std::vector<int64_t> supportedWiFiBands_;
  mutable std::mutex mutex_;
  std::weak_ptr<ZVCameraWiFiBandDelegate> delegate_;
  platform::NotificationCenter::Token observer_ = 0;
};
