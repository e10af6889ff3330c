#pragma once
// Mode groups of the flat numbering (schema 5 and later): the "ui_mode_groups" array, each group
// with its "id" (which gives its type) and the flat values of its modes, taken from the
// document's modes. A mode listed by two groups is in both lists and refers to the later group.

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroupsJSONParser.h"

class ZVCameraModeGroupsJSONParserV2 : public ZVCameraModeGroupsJSONParser {
 public:
  // Values that no mode has, and elements that are not numbers, are skipped.
  ModeGroups modeGroupsWithJSONObject(const platform::Value& document, const Modes* modes) const override;
};
