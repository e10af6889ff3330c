#pragma once
// Modes of the grouped numbering without mode maps: the camera reports a group value and a mode
// value, and switches with separate group and mode commands.

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeProvider.h"

class ZVCameraDefaultModeProvider : public ZVCameraModeProvider {
 public:
  explicit ZVCameraDefaultModeProvider(ModeGroups modeGroups) : modeGroups_(std::move(modeGroups)) {}

  const ModeGroups& modeGroups() const { return modeGroups_; }

  // The groups without the audio, setup, playback and broadcast ones.
  ModeGroups supportedModeGroups(const ZVCameraCurrentValues& camera) const override;
  // The first matching mode of the first group that has one (a setup or playback group answers
  // its first mode).
  std::shared_ptr<ZVCameraMode> cameraCurrentMode(const ZVCameraCurrentValues& camera) const override;
  void setModeGroup(const std::shared_ptr<ZVCameraModeGroup>& modeGroup, ZVCommandProcessor& camera,
                    Completion completion) const override;
  void setMode(const std::shared_ptr<ZVCameraMode>& mode, ZVCommandProcessor& camera,
               Completion completion) const override;

 private:
  ModeGroups modeGroups_;
};
