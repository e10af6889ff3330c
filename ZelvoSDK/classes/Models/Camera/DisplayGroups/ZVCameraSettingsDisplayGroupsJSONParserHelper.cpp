/*
 * Builds the display groups of a camera description in one pass over its hint objects, for both
 * parser variants. Each group is filled in a fixed order: settings, then commands, then the added
 * sensor-scan entry, whose check depends on the commands already being in. The caller's function
 * turns a command entry into a display, which is the one step where the variants differ. Settings
 * are looked up in the map the caller has already parsed.
 */
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupsJSONParserHelper.h"

#include <algorithm>
#include <cctype>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingDisplay.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

namespace {

constexpr std::string_view kNetworkWidgetType = "network";
constexpr std::string_view kBLESensorWidgetType = "blesensor";
constexpr std::string_view kBluetoothDevicesDisplayName = "Bluetooth Devices";
constexpr uint64_t kBluetoothDevicesPrecedence = 99;

// Letters are lowered one by one through unsigned char, because std::tolower is undefined for
// negative char values.
bool containsIgnoringCase(std::string_view text, std::string_view part) {
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// Searches the document's top-level commands, not those of the hints. A key counts when it
// contains the scan identifier anywhere and in any letter case, so a longer key around the
// identifier also matches.
bool advertisesSensorScan(const platform::Value& document) {
  const auto commands = jsonArrayForKey(&document, kZVCameraDescriptionJSONCommandsKey);
  for (size_t i = 0; commands && i < commands->size(); ++i) {
    const auto key = jsonStringForKey(jsonObjectAt(&*commands, i), kZVCameraDescriptionJSONKeyKey);
    if (key && containsIgnoringCase(*key, kZVCameraCommand_SensorScan)) return true;
  }
  return false;
}

// Unlike the search above, this compares whole keys and respects case.
bool hasItemWithKey(const ZVCameraSettingsDisplayGroup& group, std::string_view key) {
  for (const auto& item : group.allDisplayItems()) {
    if (item->key() == key) return true;
  }
  return false;
}

}  // namespace

ZVCameraSettingsDisplayGroupsJSONParser::Groups ZVCameraSettingsDisplayGroupsJSONParserHelper::displayGroupsWithJSONObject(
    const platform::Value& document, const ZVCameraSettingsJSONParser::Settings& settings,
    const CommandDisplayBlock& commandDisplayBlock) {
  ZVCameraSettingsDisplayGroupsJSONParser::Groups groups;
  // Depends on the document alone, so it is worked out once before the loop.
  const bool sensorScan = advertisesSensorScan(document);
  const auto hints = jsonArrayForKey(&document, kZVCameraDescriptionJSONDisplayHintsKey);
  for (size_t i = 0; hints && i < hints->size(); ++i) {
    const platform::Value* hint = jsonObjectAt(&*hints, i);
    auto group = ZVCameraSettingsDisplayGroup::cameraSettingsDisplayGroupWithKey(
        jsonStringForKey(hint, kZVCameraDescriptionJSONKeyKey).value_or(""),
        jsonStringForKey(hint, kZVCameraDescriptionJSONDisplayNameKey).value_or(""));

    const auto settingEntries = jsonArrayForKey(hint, kZVCameraDescriptionJSONSettingsKey);
    for (size_t s = 0; settingEntries && s < settingEntries->size(); ++s) {
      const platform::Value* entry = jsonObjectAt(&*settingEntries, s);
      // Stays null when the entry has no identifier or the map lacks it; the display is added all
      // the same.
      std::shared_ptr<ZVCameraSetting> setting;
      if (const auto identifier = jsonStringForKey(entry, kZVCameraDescriptionJSONSettingIdKey)) {
        if (const auto found = settings.find(*identifier); found != settings.end()) setting = found->second;
      }
      group->addDisplayItem(ZVCameraSettingDisplay::cameraSettingDisplayWithGroup(
          group, std::move(setting), jsonStringForKey(entry, kZVCameraDescriptionJSONWidgetTypeKey).value_or(""),
          jsonUInt32ForKey(entry, kZVCameraDescriptionJSONPrecedenceKey)));
    }

    const auto commandEntries = jsonArrayForKey(hint, kZVCameraDescriptionJSONCommandsKey);
    for (size_t c = 0; commandEntries && c < commandEntries->size(); ++c) {
      // An empty function gives groups without command entries from the document. A null display
      // skips just that entry.
      auto display = commandDisplayBlock ? commandDisplayBlock(jsonObjectAt(&*commandEntries, c)) : nullptr;
      if (!display) continue;
      // Replaces the widget type the document gave.
      if (display->key() == kZVCameraCommand_NetworkNameId) display->setType(std::string(kNetworkWidgetType));
      // The parsers create displays without a group, so the link back is set here. A display used
      // by two groups ends up pointing at the later one.
      display->setGroup(group);
      group->addDisplayItem(std::move(display));
    }

    const bool wireless = group->key() == kZVCameraSettingsDisplayGroup_WirelessControls ||
                          group->key() == kZVCameraSettingsDisplayGroup_Connections;
    // Must follow the command loop, or a scan command listed by the hint itself would be missed
    // and shown twice.
    if (wireless && sensorScan && !hasItemWithKey(*group, kZVCameraCommand_SensorScan)) {
      group->addDisplayItem(ZVCameraCommandDisplay::cameraCommandDisplayWithGroup(
          group, std::string(kZVCameraCommand_SensorScan), std::string(kBluetoothDevicesDisplayName),
          std::string(kBLESensorWidgetType), kBluetoothDevicesPrecedence));
    }
    // The move leaves the local pointer null, so it has to come after the last use of the group.
    groups.push_back(std::move(group));
  }
  return groups;
}
