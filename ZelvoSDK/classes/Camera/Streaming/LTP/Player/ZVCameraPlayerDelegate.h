#pragma once
// Told of a player's changes on the main queue; every operation is optional.

#include <cstdint>

struct ZVCameraPlayerVideoSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const ZVCameraPlayerVideoSize&, const ZVCameraPlayerVideoSize&) = default;
};

class ZVCameraPlayer;

class ZVCameraPlayerDelegate {
 public:
  virtual ~ZVCameraPlayerDelegate() = default;
  virtual void cameraPlayerDidUpdateStatus(ZVCameraPlayer&, uint64_t) {}
  virtual void cameraPlayerDidUpdateNaturalVideoSize(ZVCameraPlayer&, ZVCameraPlayerVideoSize) {}
  virtual void cameraPlayerDidUpdateVideoRotation(ZVCameraPlayer&, uint64_t) {}
};
