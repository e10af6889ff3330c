#pragma once
// Where the camera gets its preview player: this system has no player that owns a pipeline, so it
// gives none for any camera. Registered with the camera when the library loads.

#include <memory>

class ZVCamera;
class ZVCameraPlayer;

class ZVCameraPlayerProvider {
 public:
  static std::shared_ptr<ZVCameraPlayer> cameraPlayerWithCamera(const std::shared_ptr<ZVCamera>& camera);
};
