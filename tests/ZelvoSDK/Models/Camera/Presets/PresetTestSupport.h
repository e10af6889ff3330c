#pragma once
// What the preset tests share: protocol presets and reports built field by field, and the
// settings of a camera description that captions are looked up in (setting "2" with the options
// "4K" = 1 and "1080" = 9, setting "3" with "60" = 5).

#include <optional>
#include <string>

#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "ZelvoSDK/proto/vorp_notify_preset_status.pb.h"

namespace presettest {

inline ZVCameraSettingDictionary cameraSettings() {
  ZVCameraSettingDictionary settings;
  const char* json[] = {
      R"({"id": "2", "display_name": "Resolution", "options": [{"display_name": "4K", "value": 1},
                                                               {"display_name": "1080", "value": 9}]})",
      R"({"id": "3", "display_name": "FPS", "options": [{"display_name": "60", "value": 5}]})",
  };
  for (const char* text : json) {
    auto setting = ZVCameraSetting::settingWithJSONObject(*platform::Value::fromJSON(text));
    settings[setting->identifier()] = setting;
  }
  return settings;
}

inline void addSetting(VORP_Preset& preset, int32_t id, int32_t value, bool caption) {
  VORP_PresetSetting* setting = preset.add_setting_array();
  setting->set_id(id);
  setting->set_value(value);
  setting->set_is_caption(caption);
}

// A preset with only its id, and what the test sets after.
inline VORP_Preset preset(int32_t id) {
  VORP_Preset preset;
  preset.set_id(id);
  return preset;
}

// A fully reported preset: title, icon, mode, flags and one caption setting.
inline VORP_Preset fullPreset(int32_t id, int title, int icon, int mode) {
  VORP_Preset p = preset(id);
  p.set_title_id(static_cast<VORP_EnumPresetTitle>(title));
  p.set_icon(static_cast<VORP_EnumPresetIcon>(icon));
  p.set_mode(static_cast<VORP_EnumFlatMode>(mode));
  p.set_user_defined(false);
  p.set_is_modified(false);
  addSetting(p, 2, 1, true);
  return p;
}

inline VORP_PresetGroup* addGroup(VORP_NotifyPresetStatus& report, int id, bool canAdd = false) {
  VORP_PresetGroup* group = report.add_preset_group_array();
  group->set_id(static_cast<VORP_EnumPresetGroup>(id));
  group->set_can_add_preset(canAdd);
  return group;
}

inline platform::Bytes bytes(const google::protobuf::Message& message) { return ZVProtoBuf::data(message); }

}  // namespace presettest
