/*
 * Adds the setting objects of a list to a dictionary keyed by setting identifier, keeping what is
 * already there, so a caller can pass several lists in turn.
 */
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingsJSONParser.h"

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

void ZVCameraSettingsJSONParser::addSettings(const platform::Value* list, Settings& settings) {
  for (size_t i = 0; list && i < list->size(); ++i) {
    const platform::Value* object = jsonDictionaryAt(list, i);
    if (!object || !jsonStringForKey(object, kZVCameraDescriptionJSONIdKey)) continue;
    auto setting = ZVCameraSetting::settingWithJSONObject(*object);
    // std::move is only a cast here: the pointer is emptied by the assignment, after the key has
    // been read through it.
    settings[setting->identifier()] = std::move(setting);
  }
}
