/*
 * Builds the debug text of a category. The buffer takes just the fixed prefix and pointer; key and
 * groups are appended as strings, so long ones aren't cut.
 */
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupCategory.h"

#include <cstdio>

std::string ZVCameraSettingsDisplayGroupCategory::description() const {
  char address[72];
  std::snprintf(address, sizeof address, "<ZVCameraSettingsDisplayGroupCategory: %p \"", static_cast<const void*>(this));
  std::string text = address + key_ + "\" (";
  for (size_t i = 0; i < displayGroupKeys_.size(); ++i) text += (i ? ", " : "") + displayGroupKeys_[i];
  return text + ")>";
}
