#pragma once
// Reads the display-group categories of documents of schema 5 and later
// ("display_hints_categories"): each with its "key" and its "groups" in presentation order.
// Stateless; any thread.

#include <vector>

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupCategory.h"
#include "platform/foundation/Value.h"

class ZVCameraSettingsDisplayGroupCategoriesJSONParser {
 public:
  virtual ~ZVCameraSettingsDisplayGroupCategoriesJSONParser() = default;

  virtual std::vector<ZVCameraSettingsDisplayGroupCategory> categoriesWithJSONObject(
      const platform::Value& document) const;
};
