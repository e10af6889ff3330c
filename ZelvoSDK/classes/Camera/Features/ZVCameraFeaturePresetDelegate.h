#pragma once
// Hears the preset feature's changes, on the main queue.

class ZVCameraFeaturePreset;

class ZVCameraFeaturePresetDelegate {
 public:
  virtual ~ZVCameraFeaturePresetDelegate() = default;

  virtual void activePresetDidChange(ZVCameraFeaturePreset&) {}
  virtual void currentPresetsDidChange(ZVCameraFeaturePreset&) {}
};
