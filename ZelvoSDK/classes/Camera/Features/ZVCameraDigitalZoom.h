#pragma once
// The camera's digital zoom: its level as the camera reports it, whether the camera would take
// the zoom command now (the command gate's answer, so it follows the camera's state), and setting
// the level. Supported when a sender of the camera routes the zoom command.
//
// Threads: the mirrored values are read and written under a mutex; status changes arrive on the
// posting thread; delegate calls go to the main queue.

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Features/ZVCameraDigitalZoomDelegate.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraObservingFeature.h"
#include "platform/foundation/Value.h"

class ZVCameraDigitalZoom : public ZVCameraObservingFeature {
 public:
  static constexpr std::string_view kClassName = "ZVCameraDigitalZoom";

  // Made through the feature manager (or createObserving), which starts the observation.

  bool isSupported() const override;

  void setZoomLevel(const platform::Value& level, ErrorCompletion completion);

  std::optional<platform::Value> level() const;
  bool canZoom() const;
  std::shared_ptr<ZVCameraDigitalZoomDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraDigitalZoomDelegate> delegate);

  void cameraStatusChanged(const platform::Notification& notification) override;

 private:
  friend class ZVCameraObservingFeature;
  explicit ZVCameraDigitalZoom(const std::shared_ptr<ZVCamera>& camera);
  bool canZoomNow() const;
  void report(void (ZVCameraDigitalZoomDelegate::*call)(ZVCameraDigitalZoom&));

  mutable std::mutex mutex_;
  std::optional<platform::Value> level_;                 // guarded by mutex_
  bool canZoom_ = false;                                 // guarded by mutex_
  std::weak_ptr<ZVCameraDigitalZoomDelegate> delegate_;  // guarded by mutex_
};
