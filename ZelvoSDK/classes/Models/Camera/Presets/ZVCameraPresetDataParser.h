#pragma once
// Turns the camera's preset reports (the bytes of one preset-status message) into its preset
// groups, merged with the report before: the camera may report only what changed of a preset,
// so a reported preset keeps what the report leaves out of it, while a group or preset the report
// leaves out is gone. A group equal to one of the report before is handed out as that same
// object. A report that does not parse changes nothing: it is logged, the previous groups stay
// the remembered ones and the caller gets none.
// Not thread-safe: a camera delivers its preset reports over one network at a time.

#include <optional>

#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPresetGroup.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSetting.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

class ZVCameraPresetDataParser {
 public:
  // The groups of the report, which become the remembered ones; none, with the parse error in
  // `error` when given, for bytes that are no preset report.
  std::optional<ZVCameraPresetGroups> presetGroupsWithData(platform::ByteView data,
                                                           const ZVCameraSettingDictionary& cameraSettings,
                                                           platform::ErrorPtr* error = nullptr);

  // The last report's groups; empty before the first.
  const ZVCameraPresetGroups& presetGroups() const { return presetGroups_; }

 private:
  ZVCameraPresetGroups presetGroups_;
};
