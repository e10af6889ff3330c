/*
 * Shows a setting only while the descriptor, reached through the group, lists at least one valid
 * option for its key path.
 */
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingDisplay.h"

#include <cstdio>

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroup.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptor.h"

bool ZVCameraSettingDisplay::isCurrentlyVisible() const {
  const auto group = this->group();
  const auto descriptor = group ? group->cameraDescriptor() : nullptr;
  if (!descriptor || !setting_) return false;
  const auto options = descriptor->currentlyValidOptionsForSettingWithKeyPath(setting_->keyPath());
  // A null result and an empty list both hide the setting.
  return options && !options->empty();
}

std::string ZVCameraSettingDisplay::description() const {
  char address[64];
  std::snprintf(address, sizeof address, "<ZVCameraSettingDisplay: %p \"", static_cast<const void*>(this));
  // With no setting, key() is empty and the quotes enclose nothing.
  return address + key() + "\">";
}
