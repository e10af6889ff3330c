/*
 * Turns start and stop requests into camera commands that were stored beforehand. Both requests go
 * through execute(), which either fails at once or sends the command and passes the reply's error
 * to the completion. The setters and getters share one mutex, so commands can be replaced while
 * another thread is starting or stopping.
 */
#include "ZelvoSDK/classes/Camera/Features/OSX/ZVCameraWebcamLTPServerCommandProcessor.h"

#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

void ZVCameraWebcamLTPServerCommandProcessor::executeStartCommandWithCompletion(Completion completion) {
  ZVLOG(ZVLOG_ZelvoSDK_Camera_Webcam, ZVSDKLogLevelTrace, "Starting Webcam..");
  // The getter returns its own reference, taken under the lock, so a setStartCommand() that comes
  // later does not change the request already being made.
  execute(startCommand(), "start", "Unable to start webcam", std::move(completion));
}

void ZVCameraWebcamLTPServerCommandProcessor::executeStopCommandWithCompletion(Completion completion) {
  ZVLOG(ZVLOG_ZelvoSDK_Camera_Webcam, ZVSDKLogLevelTrace, "Stopping Webcam..");
  execute(stopCommand(), "stop", "Unable to stop webcam", std::move(completion));
}

void ZVCameraWebcamLTPServerCommandProcessor::execute(const std::shared_ptr<ZVCommand>& command, const char*,
                                                      std::string_view failure, Completion completion) {
  auto camera = camera_.lock();
  // The camera is held weakly and may be gone; the command is null until its setter has been
  // called. Both cases end in the same error, delivered on the calling thread before this method
  // returns.
  if (!camera || !command) {
    const std::string message = ZVSDKError::mainBundleLocalizedString(failure);
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Webcam, ZVSDKLogLevelDebug, "%s", message.c_str());
    if (completion) completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState, message));
    return;
  }
  // The handler captures the completion but not this object, so a reply can arrive after the
  // processor is destroyed. That works because logCommandResponse() is static; using a member here
  // would need a reference to the processor.
  camera->processCommand(command, [completion = std::move(completion)](ZVCommandResponsePtr response) {
    logCommandResponse(response);
    if (completion) completion(response ? response->error() : nullptr);
  });
}

void ZVCameraWebcamLTPServerCommandProcessor::logCommandResponse(const ZVCommandResponsePtr& response) {
  if (!response) return;
  if (response->error()) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Webcam, ZVSDKLogLevelDebug, "%s", response->error()->description().c_str());
  } else {
    // Reply data that gives no JSON text is logged as "(null)".
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Webcam, ZVSDKLogLevelDebug, "Webcam response: %s",
          response->data().toJSON().value_or("(null)").c_str());
  }
}

std::shared_ptr<ZVCommand> ZVCameraWebcamLTPServerCommandProcessor::startCommand() const {
  std::lock_guard lock(mutex_);
  return startCommand_;
}

void ZVCameraWebcamLTPServerCommandProcessor::setStartCommand(std::shared_ptr<ZVCommand> command) {
  std::lock_guard lock(mutex_);
  startCommand_ = std::move(command);
}

std::shared_ptr<ZVCommand> ZVCameraWebcamLTPServerCommandProcessor::stopCommand() const {
  std::lock_guard lock(mutex_);
  return stopCommand_;
}

void ZVCameraWebcamLTPServerCommandProcessor::setStopCommand(std::shared_ptr<ZVCommand> command) {
  std::lock_guard lock(mutex_);
  stopCommand_ = std::move(command);
}
