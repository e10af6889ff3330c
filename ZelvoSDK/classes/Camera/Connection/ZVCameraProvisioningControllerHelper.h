#pragma once
// What the provisioning controllers share: sending a command over one connectable's own command
// sender (no camera object, so no command gate), and reading the camera's access-point settings
// that way. Stateless; completions run where the sender answers.

#include <functional>
#include <memory>
#include <optional>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectable.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectionRequest.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraWiFiSettings.h"
#include "platform/foundation/Error.h"

class ZVCommand;

class ZVCameraProvisioningControllerHelper {
 public:
  ZVCameraProvisioningControllerHelper() = delete;

  using SettingsCompletion =
      std::function<void(platform::ErrorPtr error, std::optional<ZVCameraWiFiSettings> settings)>;

  // The settings, or none with the error.
  static void requestWiFiSettings(const std::shared_ptr<ZVConnectable>& connectable, SettingsCompletion completion);

  // A step of a controller that reads the settings over the connectable into `*settings` and
  // hands the error to `stepDone`.
  using SettingsHolder = std::shared_ptr<std::optional<ZVCameraWiFiSettings>>;
  static std::function<void(std::function<void(platform::ErrorPtr)> stepDone)> settingsStep(
      std::shared_ptr<ZVConnectable> connectable, SettingsHolder settings);

  // A connectable whose link offers no sender yet answers SDK error 8 at once.
  static void processCommand(const std::shared_ptr<ZVConnectable>& connectable, std::shared_ptr<ZVCommand> command,
                             ZVCommandCompletionBlock completion);

  // Opens the link, then pairs over it: a failed connect goes to `connectFailed` (no pairing is
  // tried), otherwise `paired` gets the pairing's outcome with the link still open.
  static void connectAndPair(const std::shared_ptr<ZVConnectable>& connectable,
                             std::function<void(platform::ErrorPtr connectError)> connectFailed,
                             std::function<void(platform::ErrorPtr pairError)> paired);

  // Opens the link and runs `step` over it; `stepDone` gets the step's error. A failed connect goes
  // to `connectFailed` and runs no step.
  static void connectAndRun(const std::shared_ptr<ZVConnectable>& connectable,
                            std::function<void(platform::ErrorPtr connectError)> connectFailed,
                            std::function<void(std::function<void(platform::ErrorPtr)> stepDone)> step,
                            std::function<void(platform::ErrorPtr stepError)> stepDone);

  // The first connectable of the request for the network type, or none.
  static std::shared_ptr<ZVConnectable> firstConnectable(const ZVConnectionRequest& request,
                                                         ZVNetworkType networkType);
};
