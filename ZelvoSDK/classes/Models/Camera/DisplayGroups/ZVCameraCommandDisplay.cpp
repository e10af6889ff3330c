/*
 * Finds a command's visibility through its group's camera descriptor, asking again on every call;
 * without a group or descriptor the command is hidden.
 */
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraCommandDisplay.h"

#include <cstdio>

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroup.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptor.h"

bool ZVCameraCommandDisplay::isCurrentlyVisible() const {
  const auto group = this->group();
  const auto descriptor = group ? group->cameraDescriptor() : nullptr;
  return descriptor && descriptor->isCommandCurrentlyValid(key_);
}

std::string ZVCameraCommandDisplay::description() const {
  char address[64];
  // Only the prefix and address go through the fixed buffer, so a long key isn't cut.
  std::snprintf(address, sizeof address, "<ZVCameraCommandDisplay: %p \"", static_cast<const void*>(this));
  return address + key_ + "\">";
}
