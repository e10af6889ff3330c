#pragma once
// The stored fields of one preset, as ZVCameraPreset shows them: the camera's identifier, the
// capture mode, the icon (-1 when unknown), the title, the settings shown as its caption, and the
// two flags, absent while no report carried them. An immutable value: any thread.

#include <cstdint>
#include <optional>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeTypes.h"
#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPresetSettingCaption.h"
#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPresetTitle.h"

class ZVCameraPresetInternal {
 public:
  static constexpr int64_t kUnknownIcon = -1;

  ZVCameraPresetInternal() = default;
  ZVCameraPresetInternal(uint64_t identifier, ZVCameraPresetTitle title, int64_t icon, ZVCameraModeType modeType,
                         std::vector<ZVCameraPresetSettingCaption> settingCaptions, std::optional<bool> userDefined,
                         std::optional<bool> modified)
      : identifier_(identifier),
        modeType_(modeType),
        icon_(icon),
        title_(std::move(title)),
        settingCaptions_(std::move(settingCaptions)),
        userDefined_(userDefined),
        modified_(modified) {}

  uint64_t identifier() const { return identifier_; }
  ZVCameraModeType modeType() const { return modeType_; }
  int64_t icon() const { return icon_; }
  const ZVCameraPresetTitle& title() const { return title_; }
  const std::vector<ZVCameraPresetSettingCaption>& settingCaptions() const { return settingCaptions_; }
  const std::optional<bool>& userDefined() const { return userDefined_; }
  const std::optional<bool>& modified() const { return modified_; }

 private:
  uint64_t identifier_ = 0;
  ZVCameraModeType modeType_ = ZVCameraModeType_Unknown;
  int64_t icon_ = kUnknownIcon;
  ZVCameraPresetTitle title_;
  std::vector<ZVCameraPresetSettingCaption> settingCaptions_;
  std::optional<bool> userDefined_;
  std::optional<bool> modified_;
};
