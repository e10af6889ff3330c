/*
 * Turns the array of category objects in a camera description into value objects, in document
 * order. Each entry gives its key and the strings of its group list. A missing array gives an
 * empty result.
 */
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupCategoriesJSONParser.h"

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

std::vector<ZVCameraSettingsDisplayGroupCategory> ZVCameraSettingsDisplayGroupCategoriesJSONParser::categoriesWithJSONObject(
    const platform::Value& document) const {
  std::vector<ZVCameraSettingsDisplayGroupCategory> categories;
  const auto objects = jsonArrayForKey(&document, kZVCameraDescriptionJSONDisplayHintsCategoriesKey);
  for (size_t i = 0; objects && i < objects->size(); ++i) {
    const platform::Value* object = jsonObjectAt(&*objects, i);
    std::vector<std::string> keys;
    const auto groups = jsonArrayForKey(object, kZVCameraDescriptionJSONGroupsKey);
    for (size_t g = 0; groups && g < groups->size(); ++g) {
      // An element that yields no string is dropped, so later groups move up a place.
      if (auto key = jsonStringAt(&*groups, g)) keys.push_back(std::move(*key));
    }
    // An entry without a key still becomes a category, with an empty key.
    categories.emplace_back(jsonStringForKey(object, kZVCameraDescriptionJSONKeyKey).value_or(""), std::move(keys));
  }
  return categories;
}
