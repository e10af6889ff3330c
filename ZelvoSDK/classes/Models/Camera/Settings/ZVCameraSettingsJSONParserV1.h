#pragma once
// Settings of documents before schema 5: those of every mode's "settings", mode by mode.

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsJSONParser.h"

class ZVCameraSettingsJSONParserV1 : public ZVCameraSettingsJSONParser {
 public:
  Settings settingsWithJSONObject(const platform::Value& document) const override;
};
