#pragma once
// Hears the speed ramp of the stabilized time-lapse become active, inactive, available or
// unavailable. Every call is asynchronous on the main queue and takes the feature; all are
// optional.

class ZVCameraFeatureZipflowSpeedRamp;

class ZVCameraFeatureZipflowSpeedRampDelegate {
 public:
  virtual ~ZVCameraFeatureZipflowSpeedRampDelegate() = default;

  virtual void zipflowSpeedRampDidBecomeActive(ZVCameraFeatureZipflowSpeedRamp&) {}
  virtual void zipflowSpeedRampDidBecomeInactive(ZVCameraFeatureZipflowSpeedRamp&) {}
  virtual void zipflowSpeedRampDidBecomeAvailable(ZVCameraFeatureZipflowSpeedRamp&) {}
  virtual void zipflowSpeedRampDidBecomeUnavailable(ZVCameraFeatureZipflowSpeedRamp&) {}
};
