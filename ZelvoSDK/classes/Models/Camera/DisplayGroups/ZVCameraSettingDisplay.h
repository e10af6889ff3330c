#pragma once
// A setting in a display group. Its key is the setting's key path and its name the setting's
// display name; it is visible while the setting has a currently valid option. The setting may be
// absent (a hint naming a setting the camera does not have): such a display is never visible.

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayItem.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"

class ZVCameraSettingDisplay : public ZVCameraSettingsDisplayItem {
 public:
  ZVCameraSettingDisplay(const std::shared_ptr<ZVCameraSettingsDisplayGroup>& group,
                         std::shared_ptr<ZVCameraSetting> setting, std::string type, uint64_t precedence)
      : ZVCameraSettingsDisplayItem(group, std::move(type), precedence), setting_(std::move(setting)) {}

  static std::shared_ptr<ZVCameraSettingDisplay> cameraSettingDisplayWithGroup(
      const std::shared_ptr<ZVCameraSettingsDisplayGroup>& group, std::shared_ptr<ZVCameraSetting> setting,
      std::string type, uint64_t precedence) {
    return std::make_shared<ZVCameraSettingDisplay>(group, std::move(setting), std::move(type), precedence);
  }

  const std::shared_ptr<ZVCameraSetting>& setting() const { return setting_; }
  void setSetting(std::shared_ptr<ZVCameraSetting> setting) { setting_ = std::move(setting); }

  std::string key() const override { return setting_ ? setting_->keyPath() : std::string(); }
  std::string displayName() const override { return setting_ ? setting_->displayName() : std::string(); }
  bool isCurrentlyVisible() const override;
  // "<ZVCameraSettingDisplay: address "setting key path">".
  std::string description() const override;

 private:
  std::shared_ptr<ZVCameraSetting> setting_;
};
