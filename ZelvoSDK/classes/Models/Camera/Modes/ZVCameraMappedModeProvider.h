#pragma once
// Modes of the grouped numbering as the SDK shows them after the camera's mode maps: the camera's
// own mode is read from its status and translated to the SDK-side mode, and an SDK-side mode is
// translated back before it is set.

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeMapper.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeProvider.h"

class ZVCameraMappedModeProvider : public ZVCameraModeProvider {
 public:
  explicit ZVCameraMappedModeProvider(std::shared_ptr<ZVCameraModeMapper> modeMapper)
      : modeMapper_(std::move(modeMapper)) {}

  const std::shared_ptr<ZVCameraModeMapper>& modeMapper() const { return modeMapper_; }

  // The mapper's SDK-side groups without the audio, setup, playback and broadcast ones.
  ModeGroups supportedModeGroups(const ZVCameraCurrentValues& camera) const override;
  // The SDK-side mode of cameraOriginalMode.
  std::shared_ptr<ZVCameraMode> cameraCurrentMode(const ZVCameraCurrentValues& camera) const override;
  // The camera-side mode the status reads as: of groups sharing a value, the later match wins.
  std::shared_ptr<ZVCameraMode> cameraOriginalMode(const ZVCameraCurrentValues& camera) const;
  // The SDK-side group's value is sent unchanged.
  void setModeGroup(const std::shared_ptr<ZVCameraModeGroup>& modeGroup, ZVCommandProcessor& camera,
                    Completion completion) const override;
  void setMode(const std::shared_ptr<ZVCameraMode>& mode, ZVCommandProcessor& camera,
               Completion completion) const override;

 private:
  std::shared_ptr<ZVCameraModeMapper> modeMapper_;
};
