#pragma once
// The speed ramp of the stabilized time-lapse: picking the ramp among the camera's currently
// valid options, switching it on and off, and following whether it is available (a valid option
// exists and the camera would take the switch now) and active (available and reported on).
// Availability is recomputed when recording starts or stops; activity whenever the camera reports
// it, and each such report is passed on even when nothing changed. Supported when the camera
// advertises the switch command.
//
// Threads: the mirrored values are read and written under a mutex; status changes arrive on the
// posting thread; delegate calls go to the main queue.

#include <memory>
#include <mutex>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureZipflowSpeedRampDelegate.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraObservingFeature.h"

class ZVCameraSetting;
class ZVCameraSettingOption;

class ZVCameraFeatureZipflowSpeedRamp : public ZVCameraObservingFeature {
 public:
  static constexpr std::string_view kClassName = "ZVCameraFeatureZipflowSpeedRamp";

  // Made through the feature manager (or createObserving), which starts the observation.

  bool isSupported() const override;

  // SDK error 4 "Not a valid option", with nothing sent, unless the option is one of the
  // setting's currently valid options (the same object).
  void setOption(const std::shared_ptr<ZVCameraSettingOption>& option, ErrorCompletion completion);
  void activateWithCompletion(ErrorCompletion completion);
  void deactivateWithCompletion(ErrorCompletion completion);

  static bool isActiveWithCamera(const std::shared_ptr<ZVCamera>& camera);
  static bool isAvailableWithCamera(const std::shared_ptr<ZVCamera>& camera);

  std::shared_ptr<ZVCameraSetting> setting() const;
  bool isActive() const;
  bool isAvailable() const;
  std::shared_ptr<ZVCameraFeatureZipflowSpeedRampDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraFeatureZipflowSpeedRampDelegate> delegate);

  void cameraStatusChanged(const platform::Notification& notification) override;

 private:
  friend class ZVCameraObservingFeature;
  explicit ZVCameraFeatureZipflowSpeedRamp(const std::shared_ptr<ZVCamera>& camera);
  void report(void (ZVCameraFeatureZipflowSpeedRampDelegate::*call)(ZVCameraFeatureZipflowSpeedRamp&));

  mutable std::mutex mutex_;
  bool active_ = false;                                              // guarded by mutex_
  bool available_ = false;                                           // guarded by mutex_
  std::weak_ptr<ZVCameraFeatureZipflowSpeedRampDelegate> delegate_;  // guarded by mutex_
};
