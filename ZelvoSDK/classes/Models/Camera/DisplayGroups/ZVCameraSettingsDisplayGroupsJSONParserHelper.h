#pragma once
// What both display-group parsers share: one group per "display_hints" object, with a display per
// "settings" entry (also for a setting the camera lacks), then a display per "commands" entry that
// the command-display function gives, then, in the wireless-controls and connections groups of a
// camera that advertises the sensor scan, a "Bluetooth Devices" entry unless the group lists the
// scan already. The Wi-Fi network-name command always shows as a "network" widget.
// Stateless; any thread.

#include <functional>
#include <memory>

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraCommandDisplay.h"
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupsJSONParser.h"

class ZVCameraSettingsDisplayGroupsJSONParserHelper {
 public:
  // From a hint's command entry to its display, or none.
  using CommandDisplayBlock = std::function<std::shared_ptr<ZVCameraCommandDisplay>(const platform::Value* entry)>;

  static ZVCameraSettingsDisplayGroupsJSONParser::Groups displayGroupsWithJSONObject(
      const platform::Value& document, const ZVCameraSettingsJSONParser::Settings& settings,
      const CommandDisplayBlock& commandDisplayBlock);
};
