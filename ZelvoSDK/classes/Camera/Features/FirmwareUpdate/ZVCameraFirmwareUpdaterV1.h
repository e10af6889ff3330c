#pragma once
// The firmware update of older cameras: tell the camera an update begins, upload the file in one
// form with its SHA-1, then tell the camera the upload is done and pass on that answer. The file
// is streamed from disk, never held whole.
//
// Holds the camera weakly; each step starts from the completion of the one before.

#include <memory>

#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdater.h"

class ZVCamera;

class ZVCameraFirmwareUpdaterV1 : public ZVCameraFirmwareUpdater,
                                  public std::enable_shared_from_this<ZVCameraFirmwareUpdaterV1> {
 public:
  explicit ZVCameraFirmwareUpdaterV1(const std::shared_ptr<ZVCamera>& camera) : camera_(camera) {}

  std::shared_ptr<ZVCamera> camera() const { return camera_.lock(); }

  void updateWithURL(const platform::URL& fileURL, ProgressBlock progress, Completion completion) override;
  void cancelWithCompletion(Completion completion) override;

 private:
  std::weak_ptr<ZVCamera> camera_;
};
