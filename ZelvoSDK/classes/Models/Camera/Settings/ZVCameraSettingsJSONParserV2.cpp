/*
 * Passes the document's top-level settings array to addSettings in a single call and returns the
 * dictionary it fills, which stays empty when there is no such array.
 */
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsJSONParserV2.h"

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

ZVCameraSettingsJSONParser::Settings ZVCameraSettingsJSONParserV2::settingsWithJSONObject(
    const platform::Value& document) const {
  Settings settings;
  addSettings(jsonReceiver(jsonArrayForKey(&document, kZVCameraDescriptionJSONSettingsKey)), settings);
  return settings;
}
