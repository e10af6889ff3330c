#pragma once
// Reads the settings of a camera description. Which parser runs follows the document's schema:
// ZVCameraSettingsJSONParserV1 before schema 5 (settings inside each mode), V2 from it on (the
// top-level "settings"). A setting object without "id" is skipped; of several objects with one
// identifier the last wins. Parsers keep no state; any thread.

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"
#include "platform/foundation/Value.h"

class ZVCameraSettingsJSONParser {
 public:
  using Settings = ZVCameraSettingDictionary;

  virtual ~ZVCameraSettingsJSONParser() = default;

  virtual Settings settingsWithJSONObject(const platform::Value& document) const = 0;

 protected:
  // Parses every setting object of the list into `settings`.
  static void addSettings(const platform::Value* list, Settings& settings);
};
