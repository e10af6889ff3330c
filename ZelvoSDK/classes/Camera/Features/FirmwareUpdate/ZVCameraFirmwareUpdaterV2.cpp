/*
 * Drives the resumable update as a chain of commands that all pass through
 * processFirmwareUpdateV2Command, which turns a camera that is gone, a failed command or a
 * non-zero reply status into one error. updateWithURL shows the camera's screen and asks for its
 * current upload, then decide picks between starting, resuming, and deleting before a fresh
 * upload. Each successful path ends in start. The first error ends the chain and reaches the
 * caller's completion. Progress within the file is not kept here: the camera's own byte count is
 * what a later call resumes from.
 */
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdaterV2.h"

#include <algorithm>
#include <cstdio>

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateCancelV2Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateDeleteCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateDoneV2Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateGetStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateShowUICommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateStartV2Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateUploadV2Command.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/PrintableText.h"

namespace {

// Gives the log's %s a text even for a null error, on which description() could not be called.
std::string described(const platform::ErrorPtr& error) {
  return error ? platform::PrintableText::of(error->description(), 512) : std::string("(null)");
}

}  // namespace

platform::ErrorPtr ZVCameraFirmwareUpdaterV2::errorWithFirmwareUpdateCommandResponseStatus(uint64_t status) {
  if (status == 0) return nullptr;
  if (status == 1) {
    return ZVSDKError::errorWithCode(ZVSDKErrorCodeUnsupported,
                                     std::string("The server did not recognize the request sent to the endpoint."));
  }
  if (status == 6) {
    return ZVSDKError::errorWithCode(ZVSDKErrorCodeDeviceNotReady,
                                     std::string("The server is busy handling another request on this endpoint."));
  }
  // 0, 1 and 6 have returned by now, so this takes 2 to 5 and 7 to 11: status 9 gives an invalid
  // request error whose message ends in "status 9". With at most two digits the message fits the
  // buffer, and the cast matches %lu where uint64_t is another type.
  if (status <= 11) {
    char message[96];
    std::snprintf(message, sizeof message, "Invalid request. Firmware Update command response status %lu",
                  static_cast<unsigned long>(status));
    return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, std::string(message));
  }
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeUnknown, std::nullopt);
}

// The completion gets a reply or an error, never both. Both are null when the command succeeds but
// its data holds no reply of this type, so a caller that reads the reply must check it, as decide
// does.
void ZVCameraFirmwareUpdaterV2::processFirmwareUpdateV2Command(const std::shared_ptr<ZVCommand>& command,
                                                               ReplyCompletion completion) {
  const auto camera = camera_.lock();
  if (!camera) {
    if (completion) completion(nullptr, ZVCameraFirmwareUpdateSteps::cameraGoneError());
    return;
  }
  camera->processCommand(command, [completion = std::move(completion)](ZVCommandResponsePtr response) {
    const auto reply = response->data().objectAs<ZVFirmwareUpdateCommandResponse>();
    platform::ErrorPtr error = response->error();
    // The camera's own status replaces the command's error when both are there, since it says more
    // precisely what was refused.
    if (reply && reply->status() != 0) {
      error = errorWithFirmwareUpdateCommandResponseStatus(static_cast<uint64_t>(reply->status()));
    }
    if (completion) completion(error ? nullptr : reply, error);
  });
}

// The command takes the opposite sense: silent false asks the camera to show its screen.
void ZVCameraFirmwareUpdaterV2::enableSilentUpload(bool silent, ReplyCompletion completion) {
  processFirmwareUpdateV2Command(std::make_shared<ZVFirmwareUpdateShowUICommand>(!silent), std::move(completion));
}

void ZVCameraFirmwareUpdaterV2::requestCurrentUploadStatusWithCompletion(ReplyCompletion completion) {
  processFirmwareUpdateV2Command(std::make_shared<ZVFirmwareUpdateGetStatusCommand>(), std::move(completion));
}

void ZVCameraFirmwareUpdaterV2::deleteCurrentUploadWithCompletion(ReplyCompletion completion) {
  processFirmwareUpdateV2Command(std::make_shared<ZVFirmwareUpdateDeleteCommand>(), std::move(completion));
}

void ZVCameraFirmwareUpdaterV2::finishUpdateWithSha1(const std::string& sha1, ReplyCompletion completion) {
  processFirmwareUpdateV2Command(std::make_shared<ZVFirmwareUpdateDoneV2Command>(sha1), std::move(completion));
}

void ZVCameraFirmwareUpdaterV2::startUpdateWithCompletion(ReplyCompletion completion) {
  processFirmwareUpdateV2Command(std::make_shared<ZVFirmwareUpdateStartV2Command>(), std::move(completion));
}

void ZVCameraFirmwareUpdaterV2::cancelWithCompletion(Completion completion) {
  processFirmwareUpdateV2Command(std::make_shared<ZVFirmwareUpdateCancelV2Command>(),
                                 [completion = std::move(completion)](Reply, platform::ErrorPtr error) {
                                   if (completion) completion(error);
                                 });
}

// Needs no camera check of its own, because the first command already completes with the camera
// gone error. The file is checked before that, so a bad file sends nothing.
void ZVCameraFirmwareUpdaterV2::updateWithURL(const platform::URL& fileURL, ProgressBlock progress,
                                              Completion completion) {
  const auto firmware = ZVCameraFirmwareUpdateSteps::firmwareAtURL(fileURL, completion);
  if (!firmware) return;
  const auto self = shared_from_this();
  enableSilentUpload(false, [self, firmware = *firmware, progress, completion](Reply, platform::ErrorPtr error) {
    if (error) {
      ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelError, "Unable to set silent upload. %s", described(error).c_str());
      if (completion) completion(error);
      return;
    }
    self->requestCurrentUploadStatusWithCompletion([self, firmware, progress, completion](Reply reply, platform::ErrorPtr error) {
      if (error) {
        ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelError, "Unable to request current upload status. %s",
              described(error).c_str());
        if (completion) completion(error);
        return;
      }
      self->decide(firmware, reply, progress, completion);
    });
  });
}

// Expects a status request that succeeded, though the reply may still be null. For a file of 1000
// bytes whose SHA-1 matches, an incomplete upload of 400 bytes resumes at 400, while one of 1200
// is deleted and sent again from 0.
void ZVCameraFirmwareUpdaterV2::decide(const ZVCameraFirmwareUpdateSteps::Firmware& firmware, const Reply& reply,
                                       ProgressBlock progress, Completion completion) {
  const std::string cameraSHA1 = reply && reply->sha1() ? *reply->sha1() : std::string();
  // A camera that names no upload holds nothing it can start or resume: this file goes up whole.
  if (cameraSHA1.empty()) {
    upload(firmware, 0, std::move(progress), std::move(completion));
    return;
  }
  if (cameraSHA1 == firmware.sha1) {
    // Nothing is left to send, so the progress block is not called on this path.
    if (reply->isCompleted()) {
      start(std::move(completion));
      return;
    }
    if (reply->bytesCompleted() <= firmware.size) {
      upload(firmware, reply->bytesCompleted(), std::move(progress), std::move(completion));
      return;
    }
    // More bytes than the file has: the camera's copy is not this file after all.
  }
  // Reached for another file's upload or an impossible byte count. The fresh upload waits for the
  // delete to succeed.
  const auto self = shared_from_this();
  deleteCurrentUploadWithCompletion([self, firmware, progress, completion](Reply, platform::ErrorPtr error) {
    if (error) {
      ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelError, "Unable to delete current upload. %s", described(error).c_str());
      if (completion) completion(error);
      return;
    }
    self->upload(firmware, 0, progress, completion);
  });
}

// Adds the final start to uploadFirmware, which by itself stops once the upload is marked
// complete.
void ZVCameraFirmwareUpdaterV2::upload(const ZVCameraFirmwareUpdateSteps::Firmware& firmware, uint64_t offset,
                                       ProgressBlock progress, Completion completion) {
  const auto self = shared_from_this();
  uploadFirmware(firmware, offset, std::move(progress), [self, completion](platform::ErrorPtr error) {
    if (error) {
      ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelError, "Unable to upload firmware. %s", described(error).c_str());
      if (completion) completion(error);
      return;
    }
    self->start(completion);
  });
}

void ZVCameraFirmwareUpdaterV2::uploadFirmware(const ZVCameraFirmwareUpdateSteps::Firmware& firmware, uint64_t offset,
                                               ProgressBlock progress, Completion completion) {
  auto command = std::make_shared<ZVFirmwareUpdateUploadV2Command>(firmware.path, offset, firmware.sha1);
  // One progress over the whole file: what the camera held already, then this request's bytes.
  auto overall = platform::Progress::create(static_cast<int64_t>(firmware.size));
  const std::weak_ptr<ZVCamera> camera = camera_;
  command->cancelBlock = [camera](bool* stop) {
    if (stop && ZVCameraFirmwareUpdateSteps::isCanceled(camera.lock())) *stop = true;
  };
  command->progressBlock = [overall, offset, total = firmware.size,
                            progress = std::move(progress)](const std::shared_ptr<platform::Progress>& sent) {
    // With 1000 bytes in all and an offset of 400, 100 sent gives 500. A negative count is taken
    // as 0, and a count that would pass the end is held at 1000.
    const uint64_t done = std::min<uint64_t>(total, offset + static_cast<uint64_t>(std::max<int64_t>(0, sent->completedUnitCount())));
    overall->setCompletedUnitCount(static_cast<int64_t>(done));
    if (progress) progress(overall);
  };
  const auto self = shared_from_this();
  // The upload's success is not yet the end: the done command, with the same SHA-1, must succeed
  // too before the completion reports no error.
  processFirmwareUpdateV2Command(command, [self, sha1 = firmware.sha1, completion](Reply, platform::ErrorPtr error) {
    if (error) {
      if (completion) completion(error);
      return;
    }
    self->finishUpdateWithSha1(sha1, [completion](Reply, platform::ErrorPtr error) {
      if (completion) completion(error);
    });
  });
}

// The last step of an update. No error here means that the camera answered the start command
// without one; nothing waits for the installation itself.
void ZVCameraFirmwareUpdaterV2::start(Completion completion) {
  startUpdateWithCompletion([completion = std::move(completion)](Reply, platform::ErrorPtr error) {
    if (completion) completion(error);
  });
}
