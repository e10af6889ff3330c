#pragma once
// The state gate every command passes before a transport is used: it decides from the camera's
// current status and settings alone whether the command may go, and refuses with an SDK error
// (8 invalid state, 13 not ready, 16 accessory not attached) otherwise. It sends and changes
// nothing, reads the camera afresh on every call, and may be called from any thread. A camera
// that is gone reads as off: every reading false or 0.

#include <memory>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/ZVCameraState.h"
#include "platform/foundation/Error.h"

class ZVCommandBouncer {
 public:
  explicit ZVCommandBouncer(std::weak_ptr<const ZVCameraState> camera);

  // True to let the command through. On a refusal, writes the error to `error` when given; on a
  // pass, clears it.
  bool canProcessCommandWithIdentifier(std::string_view identifier, platform::ErrorPtr* error = nullptr) const;

  // The checks of the command families, each on the camera as it is now.
  bool canProcessControlCommandsWithError(platform::ErrorPtr* error = nullptr) const;
  bool canProcessShutterCommandWithError(platform::ErrorPtr* error = nullptr) const;
  bool canProcessTagMomentCommandWithError(platform::ErrorPtr* error = nullptr) const;
  bool canProcessReadOnlyMediaCommandsWithError(platform::ErrorPtr* error = nullptr) const;
  bool canProcessWriteMediaCommandsWithError(platform::ErrorPtr* error = nullptr) const;
  bool canProcessExposureCommandWithError(platform::ErrorPtr* error = nullptr) const;
  bool canProcessSensorPairingCommandsWithError(platform::ErrorPtr* error = nullptr) const;
  bool canProcessStreamingCommandsWithError(platform::ErrorPtr* error = nullptr) const;
  bool canProcessDigitalZoomCommandWithError(platform::ErrorPtr* error = nullptr) const;
  bool canProcessZipflowSpeed1XCommandWithError(platform::ErrorPtr* error = nullptr) const;
  bool canProcessZipflowSpeedRampActiveCommandWithError(platform::ErrorPtr* error = nullptr) const;
  bool canProcessZipflowSpeedRampCommandWithError(platform::ErrorPtr* error = nullptr) const;
  bool canProcessWebcamCommandWithError(platform::ErrorPtr* error = nullptr) const;

 private:
  std::weak_ptr<const ZVCameraState> camera_;
};
