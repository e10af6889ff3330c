/*
 * Forwards each call to the camera, locked from the weak reference for that call alone. The
 * support checks ask which commands the camera lists, the delegate is read from and stored in the
 * camera, and the two commands go through processCommand, their responses unpacked for the
 * completion. A camera that is gone counts as unsupported and has no delegate.
 */
#include "ZelvoSDK/classes/Camera/Media/ZVCameraMediaOffload.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMediaOffloadEnableCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMediaOffloadGetStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// The commands share this error when the camera can't be locked; it is handed to the completion
// directly, before the call returns.
platform::ErrorPtr cameraGone() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState, std::string("The camera is gone"));
}

}  // namespace

bool ZVCameraMediaOffload::isMediaOffloadSupported() const {
  const auto camera = camera_.lock();
  return camera && camera->isCommandSupported(kZVCameraCommand_MediaOffloadEnable) &&
         camera->isCommandSupported(kZVCameraCommand_MediaOffloadGetStatus);
}

bool ZVCameraMediaOffload::isSelectiveMediaOffloadSupported() const {
  const auto camera = camera_.lock();
  return camera && camera->isCommandSupported(kZVCameraCommand_MediaSelectiveOffload);
}

std::shared_ptr<ZVCameraMediaOffloadDelegate> ZVCameraMediaOffload::mediaOffloadDelegate() const {
  const auto camera = camera_.lock();
  return camera ? camera->mediaOffloadDelegate() : nullptr;
}

bool ZVCameraMediaOffload::setMediaOffloadDelegate(const std::shared_ptr<ZVCameraMediaOffloadDelegate>& delegate,
                                                   platform::ErrorPtr* error) const {
  const auto camera = camera_.lock();
  // Tested before anything is changed, so a refusal leaves both the status registration and the
  // stored delegate as they were. A camera that is gone is reported as model 0, giving "Delegate
  // not supported on camera 0".
  if (!camera || !isMediaOffloadSupported()) {
    if (error) {
      *error = ZVSDKError::unsupportedErrorWithMessage(
          "Delegate not supported on camera " + std::to_string(camera ? camera->model() : 0));
    }
    return false;
  }
  // Without a manager or a status command the registration is skipped, yet the delegate is still
  // stored below and the call succeeds.
  if (const auto manager = camera->statusUpdateManager(); manager && camera->mediaOffloadStatusCommand()) {
    if (delegate) {
      manager->registerStatus(camera->mediaOffloadStatusCommand());
    } else {
      manager->unregisterStatus(camera->mediaOffloadStatusCommand());
    }
  }
  camera->setMediaOffloadDelegate(delegate);
  // Clears the caller's error on success, so a variable reused from an earlier refusal doesn't
  // still show it.
  if (error) *error = nullptr;
  return true;
}

void ZVCameraMediaOffload::enableMediaOffload(bool enable, ErrorCompletion completion) const {
  const auto camera = camera_.lock();
  if (!camera) {
    if (completion) completion(cameraGone());
    return;
  }
  camera->processCommand(std::make_shared<ZVMediaOffloadEnableCommand>(enable),
                         [completion = std::move(completion)](ZVCommandResponsePtr response) {
                           if (completion) completion(response->error());
                         });
}

void ZVCameraMediaOffload::requestMediaOffloadStatusWithCompletion(StatusCompletion completion) const {
  const auto camera = camera_.lock();
  if (!camera) {
    if (completion) completion({}, cameraGone());
    return;
  }
  camera->processCommand(std::make_shared<ZVMediaOffloadGetStatusCommand>(),
                         [completion = std::move(completion)](ZVCommandResponsePtr response) {
                           // Data and error are passed on side by side with no choice made between
                           // them, so the receiver has to look at the error itself.
                           if (completion) completion(response->data(), response->error());
                         });
}
