#pragma once
// Display groups of documents before schema 5: a hint's command entry names a command of the
// top-level "commands" by its "command_key", which describes the display once. A command named
// from two groups is one display object, carrying the group and precedence of its last reference.

#include <functional>
#include <map>
#include <string>

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraCommandDisplay.h"
#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupsJSONParser.h"

class ZVCameraSettingsDisplayGroupsJSONParserV1 : public ZVCameraSettingsDisplayGroupsJSONParser {
 public:
  using CommandDisplays = std::map<std::string, std::shared_ptr<ZVCameraCommandDisplay>, std::less<>>;

  Groups displayGroupsWithJSONObject(const platform::Value& document,
                                     const ZVCameraSettingsJSONParser::Settings& settings) const override;
  // Command identifier -> display without group and with precedence 0; a later object with the
  // same key replaces an earlier one, an object without "key" is skipped.
  static CommandDisplays commandDisplaysWithJSONObject(const platform::Value& document);
};
