#pragma once
// Mode groups of the grouped and legacy numberings (schema before 5). Here the document's "modes"
// array holds one entry per group; each group lists its modes as the options of its
// "default_sub_mode" setting (grouped numbering) or "default_legacy_mode" setting (legacy
// numbering). A setup or playback group always ends with a mode of its own type. Each call builds
// new objects, so two calls on one document give two independent sets.

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroupsJSONParser.h"

class ZVCameraModeGroupsJSONParserV1 : public ZVCameraModeGroupsJSONParser {
 public:
  ModeGroups modeGroupsWithJSONObject(const platform::Value& document, const Modes* modes) const override;
};
