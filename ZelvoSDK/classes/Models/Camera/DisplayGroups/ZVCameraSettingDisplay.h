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
      : setting_(std::move(setting)), group_(group), type_(std::move(type)), precedence_(precedence) {}

  static std::shared_ptr<ZVCameraSettingDisplay> cameraSettingDisplayWithGroup(
      const std::shared_ptr<ZVCameraSettingsDisplayGroup>& group, std::shared_ptr<ZVCameraSetting> setting,
      std::string type, uint64_t precedence) {
    return std::make_shared<ZVCameraSettingDisplay>(group, std::move(setting), std::move(type), precedence);
  }

  const std::shared_ptr<ZVCameraSetting>& setting() const { return setting_; }
  void setSetting(std::shared_ptr<ZVCameraSetting> setting) { setting_ = std::move(setting); }

  std::shared_ptr<ZVCameraSettingsDisplayGroup> group() const override { return group_.lock(); }
  void setGroup(const std::shared_ptr<ZVCameraSettingsDisplayGroup>& group) override { group_ = group; }
  std::string key() const override { return setting_ ? setting_->keyPath() : std::string(); }
  std::string displayName() const override { return setting_ ? setting_->displayName() : std::string(); }
  const std::string& type() const override { return type_; }
  void setType(std::string type) { type_ = std::move(type); }
  uint64_t precedence() const override { return precedence_; }
  void setPrecedence(uint64_t precedence) { precedence_ = precedence; }
  bool isCurrentlyVisible() const override;
  // "<ZVCameraSettingDisplay: address "setting key path">".
  std::string description() const override;

 private:
  std::shared_ptr<ZVCameraSetting> setting_;
  std::weak_ptr<ZVCameraSettingsDisplayGroup> group_;
  std::string type_;
  uint64_t precedence_;
};
