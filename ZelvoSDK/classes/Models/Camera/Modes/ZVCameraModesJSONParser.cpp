/*
 * Builds one mode per entry of the modes array from its number and display name; a missing array
 * gives an empty list.
 */
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModesJSONParser.h"

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

std::vector<std::shared_ptr<ZVCameraMode>> ZVCameraModesJSONParser::modesWithJSONObject(
    const platform::Value& document) const {
  std::vector<std::shared_ptr<ZVCameraMode>> modes;
  const auto entries = jsonArrayForKey(&document, kZVCameraDescriptionJSONModesKey);
  for (size_t i = 0; entries && i < entries->size(); ++i) {
    const platform::Value* entry = jsonObjectAt(&*entries, i);
    // A mode without a display name is kept with an empty one, so its number can still be found.
    modes.push_back(ZVCameraMode::cameraModeWithFlatValue(
        jsonUInt32ForKey(entry, kZVCameraDescriptionJSONIdKey),
        jsonStringForKey(entry, kZVCameraDescriptionJSONDisplayNameKey).value_or("")));
  }
  return modes;
}
