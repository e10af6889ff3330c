#pragma once
// Settings of documents of schema 5 and later: the top-level "settings".

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsJSONParser.h"

class ZVCameraSettingsJSONParserV2 : public ZVCameraSettingsJSONParser {
 public:
  Settings settingsWithJSONObject(const platform::Value& document) const override;
};
