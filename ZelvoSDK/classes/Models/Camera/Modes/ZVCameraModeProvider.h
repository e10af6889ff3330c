#pragma once
// Answers a camera's mode questions whatever numbering its description uses: which mode groups
// the camera offers, which mode it is in now, and how to switch group or mode. The camera holds
// one, chosen by ZVCameraModeProviderFactory from its descriptor, and forwards its mode
// operations to it. Providers keep only the lists they were given; every answer is read afresh
// from the camera's store, on the caller's thread. They hold no lock.

#include <functional>
#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandProcessor.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMode.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroup.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraCurrentValues.h"
#include "platform/foundation/Error.h"

class ZVCameraModeProvider {
 public:
  using ModeGroups = std::vector<std::shared_ptr<ZVCameraModeGroup>>;
  // The response's error; none on success.
  using Completion = std::function<void(platform::ErrorPtr error)>;

  virtual ~ZVCameraModeProvider() = default;

  virtual ModeGroups supportedModeGroups(const ZVCameraCurrentValues& camera) const = 0;
  virtual std::shared_ptr<ZVCameraMode> cameraCurrentMode(const ZVCameraCurrentValues& camera) const = 0;
  // One mode command through the camera; its own routing and gate decide. The completion runs
  // where the camera delivers the response.
  virtual void setModeGroup(const std::shared_ptr<ZVCameraModeGroup>& modeGroup, ZVCommandProcessor& camera,
                            Completion completion) const = 0;
  virtual void setMode(const std::shared_ptr<ZVCameraMode>& mode, ZVCommandProcessor& camera,
                       Completion completion) const = 0;

 protected:
  // The status value read as an unsigned number; 0 when absent.
  static uint64_t storedValue(const ZVCameraCurrentValues& camera, std::string_view key);
  // Groups offered to clients: all but the audio, setup, playback and broadcast groups.
  static ModeGroups offeredModeGroups(const ModeGroups& modeGroups);
  // The mode the grouped status reads as: the first mode of a matching setup or playback group,
  // else a matching mode of a matching group (`lastMatchWins`: the walk goes on and a later
  // match replaces an earlier one).
  static std::shared_ptr<ZVCameraMode> groupedCurrentMode(const ModeGroups& modeGroups,
                                                          const ZVCameraCurrentValues& camera, bool lastMatchWins);
  static void send(ZVCommandProcessor& camera, std::shared_ptr<ZVCommand> command, Completion completion);
};
