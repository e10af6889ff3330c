#pragma once
// A command in a display group, by its command identifier; it is visible while the descriptor
// finds the command usable now (a Cadrix reset only while Cadrix is on, and so on).

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayItem.h"

class ZVCameraCommandDisplay : public ZVCameraSettingsDisplayItem {
 public:
  ZVCameraCommandDisplay(const std::shared_ptr<ZVCameraSettingsDisplayGroup>& group, std::string key,
                         std::string displayName, std::string type, uint64_t precedence)
      : group_(group),
        key_(std::move(key)),
        displayName_(std::move(displayName)),
        type_(std::move(type)),
        precedence_(precedence) {}

  static std::shared_ptr<ZVCameraCommandDisplay> cameraCommandDisplayWithGroup(
      const std::shared_ptr<ZVCameraSettingsDisplayGroup>& group, std::string key, std::string displayName,
      std::string type, uint64_t precedence) {
    return std::make_shared<ZVCameraCommandDisplay>(group, std::move(key), std::move(displayName), std::move(type),
                                                    precedence);
  }

  std::shared_ptr<ZVCameraSettingsDisplayGroup> group() const override { return group_.lock(); }
  void setGroup(const std::shared_ptr<ZVCameraSettingsDisplayGroup>& group) override { group_ = group; }
  std::string key() const override { return key_; }
  void setKey(std::string key) { key_ = std::move(key); }
  std::string displayName() const override { return displayName_; }
  void setDisplayName(std::string displayName) { displayName_ = std::move(displayName); }
  const std::string& type() const override { return type_; }
  void setType(std::string type) { type_ = std::move(type); }
  uint64_t precedence() const override { return precedence_; }
  void setPrecedence(uint64_t precedence) { precedence_ = precedence; }
  bool isCurrentlyVisible() const override;
  // "<ZVCameraCommandDisplay: address "command identifier">".
  std::string description() const override;

 private:
  std::weak_ptr<ZVCameraSettingsDisplayGroup> group_;
  std::string key_;
  std::string displayName_;
  std::string type_;
  uint64_t precedence_;
};
