#pragma once
// The source of a setting's options: the default provider holds the options of the camera
// description, the preset options provider adds the user's presets to the default-preset setting.

#include <memory>
#include <vector>

class ZVCameraSetting;
class ZVCameraSettingOption;

class ZVCameraSettingOptionsProvider {
 public:
  using Options = std::vector<std::shared_ptr<ZVCameraSettingOption>>;

  virtual ~ZVCameraSettingOptionsProvider() = default;

  virtual Options optionsForSetting(const ZVCameraSetting& setting) = 0;
};
