#pragma once
// What the settings schema reads of its camera: the current value of a setting or status key, the
// setting behind a key, and the state of the camera's presets. The camera object implements it;
// the descriptor, its settings and the preset options provider hold it weakly and never change
// anything through it. Called on whatever thread asks the schema a question.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

class ZVCameraSetting;

class ZVCameraCurrentValues {
 public:
  // A preset the user made, as the default-preset setting offers it.
  struct UserDefinedPreset {
    int64_t identifier = 0;
    std::string title;
  };

  virtual ~ZVCameraCurrentValues() = default;

  // The current value under a setting key path or status key; none when the camera has none.
  virtual std::optional<platform::Value> valueForSettingsKey(std::string_view key) const = 0;
  // The camera's setting of that key path; none when it has none.
  virtual std::shared_ptr<ZVCameraSetting> settingForKey(std::string_view keyPath) const = 0;

  // The active preset of the camera's preset feature; both false without one.
  virtual bool isActivePresetUserDefined() const { return false; }
  virtual bool isActivePresetModified() const { return false; }
  // The user-defined presets of every supported preset group, group by group in order.
  virtual std::vector<UserDefinedPreset> userDefinedPresets() const { return {}; }
  // The identifiers of the preset feature's supported preset groups, in order; none without the
  // feature or before the camera reported its presets.
  virtual std::optional<std::vector<uint64_t>> supportedPresetGroupIdentifiers() const { return std::nullopt; }
};
