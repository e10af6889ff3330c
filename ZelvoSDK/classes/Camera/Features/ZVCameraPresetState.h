#pragma once
// What the camera's preset feature tells the rest of the camera about the presets: the preset
// groups the camera reported, the user's own presets and the active preset's flags. The preset
// feature (registered under kZVCameraFeaturePresetClassName) implements it; the camera forwards
// the settings schema's and the mode provider's preset questions to it. Any thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/ZVCameraCurrentValues.h"

inline constexpr std::string_view kZVCameraFeaturePresetClassName = "ZVCameraFeaturePreset";

class ZVCameraPresetState {
 public:
  virtual ~ZVCameraPresetState() = default;

  virtual bool isActivePresetUserDefined() const = 0;
  virtual bool isActivePresetModified() const = 0;
  virtual std::vector<ZVCameraCurrentValues::UserDefinedPreset> userDefinedPresets() const = 0;
  // None before the camera reported its presets.
  virtual std::optional<std::vector<uint64_t>> supportedPresetGroupIdentifiers() const = 0;
};
