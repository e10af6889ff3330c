/*
 * Gathers the settings of all modes into one dictionary by calling addSettings for one mode after
 * another, so a setting in a later mode replaces one with the same identifier from an earlier
 * mode.
 */
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsJSONParserV1.h"

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

ZVCameraSettingsJSONParser::Settings ZVCameraSettingsJSONParserV1::settingsWithJSONObject(
    const platform::Value& document) const {
  Settings settings;
  const auto modes = jsonArrayForKey(&document, kZVCameraDescriptionJSONModesKey);
  for (size_t i = 0; modes && i < modes->size(); ++i) {
    const auto list = jsonArrayForKey(jsonObjectAt(&*modes, i), kZVCameraDescriptionJSONSettingsKey);
    addSettings(jsonReceiver(list), settings);
  }
  return settings;
}
