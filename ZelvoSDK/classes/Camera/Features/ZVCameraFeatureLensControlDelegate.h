#pragma once
// Hears the lens or lens mode of a dual-lens camera change. Every call is asynchronous on the
// main queue and takes the feature; all are optional.

class ZVCameraFeatureLensControl;

class ZVCameraFeatureLensControlDelegate {
 public:
  virtual ~ZVCameraFeatureLensControlDelegate() = default;

  virtual void cameraLensDidChange(ZVCameraFeatureLensControl&) {}
  virtual void cameraLensModeDidChange(ZVCameraFeatureLensControl&) {}
};
