// Beacon: the BLE beacon identity the camera advertises.

#include "ZelvoSDK/classes/Camera/Control/Commands/Beacon/ZVBeaconEnableCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Beacon/ZVBeaconGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Beacon/ZVBeaconSetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraBeacon.h"
#include "ZelvoSDK/classes/Utilities/UUIDString.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

// Reads, writes, clears and switches the beacon by sending one command for each step and passing
// the outcome to the caller's completion. A special null beacon stands for having no identity:
// clearing writes it, and reading turns its UUID back into no value. Configuring relies on this,
// since it reads first and writes a new identity only when none is found.
bool ZVCamera::isBeaconingSupported() const {
  const auto manager = commandSenderManager();
  return manager && manager->canProcessCommandWithIdentifier(kZVCameraCommand_BeaconGet);
}

void ZVCamera::requestCurrentBeaconUUIDWithCompletion(BeaconCompletion completion) {
  processCommand(std::make_shared<ZVBeaconGetCommand>(), [completion = std::move(completion)](ZVCommandResponsePtr response) {
    // The command is sent even without a completion; only its result is dropped.
    if (!completion) return;
    const auto beacon = response ? response->data().objectAs<ZVCameraBeacon>() : nullptr;
    std::optional<std::string> uuid = beacon ? beacon->UUID() : std::nullopt;
    // A cleared beacon still answers with a UUID, the null one. Dropping it here lets callers test
    // for a configured beacon by the presence of a value.
    if (uuid && *uuid == ZVCameraBeacon::nullBeacon()->UUID()) uuid.reset();
    completion(std::move(uuid), response ? response->error() : nullptr);
  });
}

// Gives the camera an identity only if it has none, so repeating the call after a success reports
// the same UUID instead of replacing it.
void ZVCamera::configureBeaconWithCompletion(BeaconCompletion completion) {
  // A weak reference, so a request under way does not keep the camera alive.
  std::weak_ptr<ZVCamera> weak = weak_from_this();
  requestCurrentBeaconUUIDWithCompletion([weak, completion = std::move(completion)](std::optional<std::string> uuid,
                                                                                    platform::ErrorPtr error) {
    const auto self = weak.lock();
    if (!self) {
      if (completion) {
        completion(std::nullopt, ZVSDKError::errorWithCode(ZVSDKErrorCodeCancelled, std::string("camera is gone")));
      }
      return;
    }
    // Either the read failed or an identity exists already; in both cases nothing is written.
    if (error || uuid) {
      if (completion) completion(error ? std::nullopt : uuid, error);
      return;
    }
    // Made once and captured by value, so the UUID reported is the very one that was sent.
    const std::string fresh = zv_randomUUIDString();
    self->send(std::make_shared<ZVBeaconSetCommand>(ZVCameraBeacon::beaconWithUUID(fresh, 0, 0)),
               [fresh, completion](platform::ErrorPtr error) {
                 // The new UUID is reported only after the write has succeeded; on failure the
                 // caller gets the error alone.
                 if (completion) completion(error ? std::nullopt : std::optional<std::string>(fresh), error);
               });
  });
}

void ZVCamera::clearBeaconWithCompletion(ErrorCompletion completion) {
  send(std::make_shared<ZVBeaconSetCommand>(ZVCameraBeacon::nullBeacon()), std::move(completion));
}

void ZVCamera::enableBeaconing(bool enable, ErrorCompletion completion) {
  send(std::make_shared<ZVBeaconEnableCommand>(enable), std::move(completion));
}
