#pragma once
// Reads the display groups of a camera description ("display_hints"). Which parser runs follows
// the document's schema: ZVCameraSettingsDisplayGroupsJSONParserV1 before schema 5 (commands
// described once at the top level), V2 from it on (each hint entry describes its command).
// Parsers keep no state; any thread.

#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroup.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsJSONParser.h"
#include "platform/foundation/Value.h"

class ZVCameraSettingsDisplayGroupsJSONParser {
 public:
  using Groups = std::vector<std::shared_ptr<ZVCameraSettingsDisplayGroup>>;

  virtual ~ZVCameraSettingsDisplayGroupsJSONParser() = default;

  // In document order.
  virtual Groups displayGroupsWithJSONObject(const platform::Value& document,
                                             const ZVCameraSettingsJSONParser::Settings& settings) const = 0;
};
