#pragma once
// Display groups of documents of schema 5 and later: every hint command entry describes its own
// display ("command_key", "display_name", "widget_type", "precedence").

#include "ZelvoSDK/classes/Models/Camera/DisplayGroups/ZVCameraSettingsDisplayGroupsJSONParser.h"

class ZVCameraSettingsDisplayGroupsJSONParserV2 : public ZVCameraSettingsDisplayGroupsJSONParser {
 public:
  Groups displayGroupsWithJSONObject(const platform::Value& document,
                                     const ZVCameraSettingsJSONParser::Settings& settings) const override;
};
