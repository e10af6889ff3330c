#pragma once
// The options a setting was given by the camera description, the same whatever the setting.
// Immutable; any thread.

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingOptionsProvider.h"

class ZVCameraSettingOptionsDefaultProvider : public ZVCameraSettingOptionsProvider {
 public:
  explicit ZVCameraSettingOptionsDefaultProvider(Options options) : options_(std::move(options)) {}

  const Options& options() const { return options_; }
  Options optionsForSetting(const ZVCameraSetting&) override { return options_; }

 private:
  const Options options_;
};
