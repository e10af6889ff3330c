#pragma once
// Modes of the flat numbering (description schema 5 and later): one current-mode number, and one
// command that switches group or mode alike. The groups offered are those the camera has preset
// groups for.

#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeProvider.h"

class ZVCameraFlatModeProvider : public ZVCameraModeProvider {
 public:
  using Modes = std::vector<std::shared_ptr<ZVCameraMode>>;

  ZVCameraFlatModeProvider(ModeGroups modeGroups, Modes modes)
      : modeGroups_(std::move(modeGroups)), modes_(std::move(modes)) {}

  const ModeGroups& modeGroups() const { return modeGroups_; }
  const Modes& modes() const { return modes_; }

  // The groups whose value is a preset group's identifier, in this provider's order; none
  // without the preset feature or its data.
  ModeGroups supportedModeGroups(const ZVCameraCurrentValues& camera) const override;
  // The first mode whose value is "status/app/current_mode".
  std::shared_ptr<ZVCameraMode> cameraCurrentMode(const ZVCameraCurrentValues& camera) const override;
  void setModeGroup(const std::shared_ptr<ZVCameraModeGroup>& modeGroup, ZVCommandProcessor& camera,
                    Completion completion) const override;
  void setMode(const std::shared_ptr<ZVCameraMode>& mode, ZVCommandProcessor& camera,
               Completion completion) const override;

 private:
  ModeGroups modeGroups_;
  Modes modes_;
};
