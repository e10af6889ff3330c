#pragma once
// The lens (0 front, 1 rear) and lens mode (0 single, 1 dual, -1 unknown) of the dual-lens 360°
// camera, mirrored from its settings and set through them. A lens or mode for which the setting
// offers no currently valid option fails with SDK error 10 and sends nothing: a setting command
// without an option would send 0, which may pick the other lens. Supported when the camera has
// both settings.
//
// Threads: the mirrored values are read and written under a mutex; status changes arrive on the
// posting thread; delegate calls go to the main queue.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureLensControlDelegate.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraObservingFeature.h"

class ZVCameraFeatureLensControl : public ZVCameraObservingFeature {
 public:
  static constexpr std::string_view kClassName = "ZVCameraFeatureLensControl";

  // Made through the feature manager (or createObserving), which starts the observation.

  bool isSupported() const override;

  // Any lens other than 0 is the rear one; any mode other than 0 is dual.
  void setLens(int64_t lens, ErrorCompletion completion);
  void setLensMode(int64_t mode, ErrorCompletion completion);

  int64_t lens() const;
  int64_t lensMode() const;
  bool isLensControlAvailable() const { return true; }
  std::shared_ptr<ZVCameraFeatureLensControlDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraFeatureLensControlDelegate> delegate);

  void cameraStatusChanged(const platform::Notification& notification) override;

 private:
  friend class ZVCameraObservingFeature;
  explicit ZVCameraFeatureLensControl(const std::shared_ptr<ZVCamera>& camera);
  void setOptionWithKey(std::string_view settingKey, std::string_view optionKey, ErrorCompletion completion);
  void report(void (ZVCameraFeatureLensControlDelegate::*call)(ZVCameraFeatureLensControl&));

  mutable std::mutex mutex_;
  int64_t lens_ = 1;                                            // guarded by mutex_
  int64_t lensMode_ = -1;                                       // guarded by mutex_
  std::weak_ptr<ZVCameraFeatureLensControlDelegate> delegate_;  // guarded by mutex_
};
