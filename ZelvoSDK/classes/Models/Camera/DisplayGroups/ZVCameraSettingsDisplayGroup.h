#pragma once
// A titled group of settings and commands for presentation ("ZVCAMERA_GROUP_CONNECTIONS"), its
// items in the order added. Built while a camera description is parsed; the descriptor then sets
// its back reference. Read-only afterwards; any thread may read it.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayItem.h"

class ZVCameraDescriptor;

// Group keys with a meaning of their own.
inline constexpr std::string_view kZVCameraSettingsDisplayGroup_ManagePreset = "ZVCAMERA_GROUP_MANAGE_PRESET";
inline constexpr std::string_view kZVCameraSettingsDisplayGroup_WirelessControls = "ZVCAMERA_GROUP_WIRELESS_CONTROLS";
inline constexpr std::string_view kZVCameraSettingsDisplayGroup_Connections = "ZVCAMERA_GROUP_CONNECTIONS";

class ZVCameraSettingsDisplayGroup {
 public:
  using Items = std::vector<std::shared_ptr<ZVCameraSettingsDisplayItem>>;

  ZVCameraSettingsDisplayGroup(std::string key, std::string displayName)
      : key_(std::move(key)), displayName_(std::move(displayName)) {}

  static std::shared_ptr<ZVCameraSettingsDisplayGroup> cameraSettingsDisplayGroupWithKey(std::string key,
                                                                                         std::string displayName) {
    return std::make_shared<ZVCameraSettingsDisplayGroup>(std::move(key), std::move(displayName));
  }

  const std::string& key() const { return key_; }
  const std::string& displayName() const { return displayName_; }

  // An absent item is ignored.
  void addDisplayItem(std::shared_ptr<ZVCameraSettingsDisplayItem> item) {
    if (item) displayItems_.push_back(std::move(item));
  }
  const Items& allDisplayItems() const { return displayItems_; }
  // The items visible now, in order.
  Items currentlyVisibleDisplayItems() const;

  std::shared_ptr<ZVCameraDescriptor> cameraDescriptor() const { return cameraDescriptor_.lock(); }
  void setCameraDescriptor(const std::shared_ptr<ZVCameraDescriptor>& descriptor) { cameraDescriptor_ = descriptor; }

  // Equal keys and the same descriptor object; hash() is the key's.
  bool isEqual(const ZVCameraSettingsDisplayGroup& other) const;
  size_t hash() const { return std::hash<std::string>{}(key_); }
  // "<ZVCameraSettingsDisplayGroup: address "key">".
  std::string description() const;

 private:
  std::weak_ptr<ZVCameraDescriptor> cameraDescriptor_;
  std::string key_;
  std::string displayName_;
  Items displayItems_;
};
