#pragma once
// A command in a display group, by its command identifier; it is visible while the descriptor
// finds the command usable now (a Cadrix reset only while Cadrix is on, and so on).

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayItem.h"

class ZVCameraCommandDisplay : public ZVCameraSettingsDisplayItem {
 public:
  ZVCameraCommandDisplay(const std::shared_ptr<ZVCameraSettingsDisplayGroup>& group, std::string key,
                         std::string displayName, std::string type, uint64_t precedence)
      : ZVCameraSettingsDisplayItem(group, std::move(type), precedence),
        key_(std::move(key)),
        displayName_(std::move(displayName)) {}

  static std::shared_ptr<ZVCameraCommandDisplay> cameraCommandDisplayWithGroup(
      const std::shared_ptr<ZVCameraSettingsDisplayGroup>& group, std::string key, std::string displayName,
      std::string type, uint64_t precedence) {
    return std::make_shared<ZVCameraCommandDisplay>(group, std::move(key), std::move(displayName), std::move(type),
                                                    precedence);
  }

  std::string key() const override { return key_; }
  void setKey(std::string key) { key_ = std::move(key); }
  std::string displayName() const override { return displayName_; }
  void setDisplayName(std::string displayName) { displayName_ = std::move(displayName); }
  bool isCurrentlyVisible() const override;
  // "<ZVCameraCommandDisplay: address "command identifier">".
  std::string description() const override;

 private:
  std::string key_;
  std::string displayName_;
};
