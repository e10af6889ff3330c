#pragma once
// Hears that the band of a camera's own access point changed. Called on the main queue.

#include <memory>

class ZVCameraWiFiBand;

class ZVCameraWiFiBandDelegate {
 public:
  virtual ~ZVCameraWiFiBandDelegate() = default;
  virtual void cameraWiFiBandDidChange(const std::shared_ptr<ZVCameraWiFiBand>& /*band*/) {}
};
