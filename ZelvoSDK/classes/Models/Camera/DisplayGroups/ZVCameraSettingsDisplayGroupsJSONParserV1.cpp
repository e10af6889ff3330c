/*
 * Indexes the top-level commands by key, then lets the shared helper build the groups, answering
 * each command entry from that index. Displays are created once and handed out by pointer, so
 * groups naming the same command share one object.
 */
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupsJSONParserV1.h"

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupsJSONParserHelper.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

ZVCameraSettingsDisplayGroupsJSONParserV1::CommandDisplays
ZVCameraSettingsDisplayGroupsJSONParserV1::commandDisplaysWithJSONObject(const platform::Value& document) {
  CommandDisplays displays;
  const auto commands = jsonArrayForKey(&document, kZVCameraDescriptionJSONCommandsKey);
  for (size_t i = 0; commands && i < commands->size(); ++i) {
    const platform::Value* command = jsonObjectAt(&*commands, i);
    auto key = jsonStringForKey(command, kZVCameraDescriptionJSONKeyKey);
    if (!key) continue;
    displays[*key] = ZVCameraCommandDisplay::cameraCommandDisplayWithGroup(
        nullptr, *key, jsonStringForKey(command, kZVCameraDescriptionJSONDisplayNameKey).value_or(""),
        jsonStringForKey(command, kZVCameraDescriptionJSONWidgetTypeKey).value_or(""), 0);
  }
  return displays;
}

ZVCameraSettingsDisplayGroupsJSONParser::Groups ZVCameraSettingsDisplayGroupsJSONParserV1::displayGroupsWithJSONObject(
    const platform::Value& document, const ZVCameraSettingsJSONParser::Settings& settings) const {
  // Captured by reference below, which holds because the helper calls the function only before it
  // returns.
  const auto displays = commandDisplaysWithJSONObject(document);
  return ZVCameraSettingsDisplayGroupsJSONParserHelper::displayGroupsWithJSONObject(
      document, settings, [&displays](const platform::Value* entry) -> std::shared_ptr<ZVCameraCommandDisplay> {
        const auto key = jsonStringForKey(entry, kZVCameraDescriptionJSONCommandKeyKey);
        if (!key) return nullptr;
        const auto found = displays.find(*key);
        // An entry naming a command that the top level doesn't describe adds nothing to its group.
        if (found == displays.end()) return nullptr;
        // Changes the shared display, not a copy: a command named with precedence 3 in one group
        // and 7 in a later one reads 7 in both.
        found->second->setPrecedence(jsonUInt32ForKey(entry, kZVCameraDescriptionJSONPrecedenceKey));
        return found->second;
      });
}
