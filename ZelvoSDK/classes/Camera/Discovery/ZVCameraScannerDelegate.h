#pragma once
// Hears what the camera scanner finds, updates and loses; called on the thread its network
// scanners call back on (the main queue in this system).

#include <memory>

class ZVCameraScanner;
class ZVCameraScanResult;

class ZVCameraScannerDelegate {
 public:
  virtual ~ZVCameraScannerDelegate() = default;
  virtual void scannerDidFindCamera(const std::shared_ptr<ZVCameraScanner>& scanner,
                                    const std::shared_ptr<ZVCameraScanResult>& camera) = 0;
  // `camera` is none when the scanner held no camera under the removed identifier.
  virtual void scannerDidRemoveCamera(const std::shared_ptr<ZVCameraScanner>& scanner,
                                      const std::shared_ptr<ZVCameraScanResult>& camera) = 0;
  virtual void scannerDidUpdateCamera(const std::shared_ptr<ZVCameraScanner>& scanner,
                                      const std::shared_ptr<ZVCameraScanResult>& camera) = 0;
};
