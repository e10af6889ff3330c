/*
 * Filters a group's items by their own visibility and compares groups by key and descriptor
 * identity.
 */
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroup.h"

#include <cstdio>

ZVCameraSettingsDisplayGroup::Items ZVCameraSettingsDisplayGroup::currentlyVisibleDisplayItems() const {
  Items visible;
  for (const auto& item : displayItems_) {
    if (item->isCurrentlyVisible()) visible.push_back(item);
  }
  return visible;
}

bool ZVCameraSettingsDisplayGroup::isEqual(const ZVCameraSettingsDisplayGroup& other) const {
  // Comparing ownership both ways needs no lock, so groups of two different destroyed descriptors
  // stay unequal, where two locked nulls would match.
  return key_ == other.key_ && !cameraDescriptor_.owner_before(other.cameraDescriptor_) &&
         !other.cameraDescriptor_.owner_before(cameraDescriptor_);
}

std::string ZVCameraSettingsDisplayGroup::description() const {
  char address[64];
  std::snprintf(address, sizeof address, "<ZVCameraSettingsDisplayGroup: %p \"", static_cast<const void*>(this));
  return address + key_ + "\">";
}
