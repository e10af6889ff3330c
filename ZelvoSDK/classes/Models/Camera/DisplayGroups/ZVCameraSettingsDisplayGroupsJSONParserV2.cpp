/*
 * Lets the shared helper build the groups and creates a new display for each command entry from
 * that entry's own fields. Nothing is shared between groups, so a command named in two groups
 * keeps a separate precedence in each.
 */
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupsJSONParserV2.h"

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupsJSONParserHelper.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

ZVCameraSettingsDisplayGroupsJSONParser::Groups ZVCameraSettingsDisplayGroupsJSONParserV2::displayGroupsWithJSONObject(
    const platform::Value& document, const ZVCameraSettingsJSONParser::Settings& settings) const {
  return ZVCameraSettingsDisplayGroupsJSONParserHelper::displayGroupsWithJSONObject(
      document, settings, [](const platform::Value* entry) {
        // The group is null because the helper sets it afterwards. An entry without a command key
        // isn't skipped here; its key becomes empty.
        return ZVCameraCommandDisplay::cameraCommandDisplayWithGroup(
            nullptr, jsonStringForKey(entry, kZVCameraDescriptionJSONCommandKeyKey).value_or(""),
            jsonStringForKey(entry, kZVCameraDescriptionJSONDisplayNameKey).value_or(""),
            jsonStringForKey(entry, kZVCameraDescriptionJSONWidgetTypeKey).value_or(""),
            jsonUInt32ForKey(entry, kZVCameraDescriptionJSONPrecedenceKey));
      });
}
