#pragma once
// Hears a camera's firmware update status change (not its first value), on the main queue. The
// feature holds the delegate weakly.

#include <memory>

class ZVCameraFirmwareUpdate;

class ZVCameraFirmwareUpdateDelegate {
 public:
  virtual ~ZVCameraFirmwareUpdateDelegate() = default;

  virtual void cameraFirmwareUpdateStatusChanged(const std::shared_ptr<ZVCameraFirmwareUpdate>&) {}
};
