#pragma once
// One preset of the camera as clients see it, read-only: the fields of its internal record, the
// flags read as false while no report carried them. Presets are made from the camera's preset
// reports (presetWithPBPreset) and brought up to date by the next report (mergePreset), which
// may carry only what changed. Immutable and shared as std::shared_ptr<const ZVCameraPreset>:
// any thread.
//
// Two presets are equal when every shown field is: identifier, title, icon, mode type, the
// caption list (element by element, by key) and both flags. So a renamed or re-iconed preset is a
// change the camera stores and reports. The hash is the identifier's.

#include <google/protobuf/repeated_ptr_field.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPresetInternal.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"

class VORP_Preset;
class VORP_PresetSetting;

class ZVCameraPreset {
 public:
  ZVCameraPreset() : internal_(std::make_shared<const ZVCameraPresetInternal>()) {}
  explicit ZVCameraPreset(std::shared_ptr<const ZVCameraPresetInternal> internal)
      : internal_(internal ? std::move(internal) : std::make_shared<const ZVCameraPresetInternal>()) {}

  // A reported preset; the settings (identifier text -> setting) give its captions.
  static std::shared_ptr<const ZVCameraPreset> presetWithPBPreset(const VORP_Preset& preset,
                                                                  const ZVCameraSettingDictionary& cameraSettings);
  // This preset brought up to date by `newer`, converted from a later report: what the report
  // left out (no captions, icon -1, mode type 0, title parts unknown, flags absent) keeps this
  // preset's value; the identifier is always the newer one.
  std::shared_ptr<const ZVCameraPreset> mergePreset(const ZVCameraPreset& newer) const;

  // The SDK's title identifier and icon of the protocol's, -1 where it has none.
  static int64_t presetTitleId(uint32_t protoBufTitle);
  static int64_t presetIcon(int64_t protoBufIcon);
  // The captions of the settings marked as such, in order; a setting or option the camera's
  // settings don't know adds none.
  static std::vector<ZVCameraPresetSettingCaption> settingCaptions(
      const google::protobuf::RepeatedPtrField<VORP_PresetSetting>& settings,
      const ZVCameraSettingDictionary& cameraSettings);

  const std::shared_ptr<const ZVCameraPresetInternal>& internal() const { return internal_; }
  uint64_t identifier() const { return internal_->identifier(); }
  int64_t icon() const { return internal_->icon(); }
  const ZVCameraPresetTitle& title() const { return internal_->title(); }
  const std::vector<ZVCameraPresetSettingCaption>& settingCaptions() const { return internal_->settingCaptions(); }
  ZVCameraModeType modeType() const { return internal_->modeType(); }
  bool isUserDefined() const { return internal_->userDefined().value_or(false); }
  bool isModified() const { return internal_->modified().value_or(false); }

  bool operator==(const ZVCameraPreset& other) const;
  size_t hash() const;
  // "<ZVCameraPreset: <address>, identifier: 3, icon: 0, title: Custom 2, captions: "4K|60", user
  // defined: YES, modified: NO>".
  std::string description() const;

 private:
  std::shared_ptr<const ZVCameraPresetInternal> internal_;
};
