#pragma once
// The resumable firmware update of newer cameras, through the camera's "/zv/zvSoftUpdate"
// endpoint: show the camera's update screen, ask what upload it holds, then, by the upload's
// SHA-1 and state, start the update of a complete upload of this file, resume an incomplete one
// at the camera's byte count, or delete another file's upload (or one the camera can't name) and
// upload this file whole; upload, mark it complete, start. A reply's non-zero status is an error
// (errorWithFirmwareUpdateCommandResponseStatus). The file is streamed from disk, never held whole.
//
// Holds the camera weakly; each step starts from the completion of the one before, where the
// camera's commands complete.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateCommandResponse.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdateSteps.h"
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdater.h"

class ZVCamera;

class ZVCameraFirmwareUpdaterV2 : public ZVCameraFirmwareUpdater,
                                  public std::enable_shared_from_this<ZVCameraFirmwareUpdaterV2> {
 public:
  using Reply = std::shared_ptr<const ZVFirmwareUpdateCommandResponse>;
  using ReplyCompletion = std::function<void(Reply reply, platform::ErrorPtr error)>;

  explicit ZVCameraFirmwareUpdaterV2(const std::shared_ptr<ZVCamera>& camera) : camera_(camera) {}

  std::shared_ptr<ZVCamera> camera() const { return camera_.lock(); }

  void updateWithURL(const platform::URL& fileURL, ProgressBlock progress, Completion completion) override;
  void cancelWithCompletion(Completion completion) override;

  // The steps, each one command through the camera.
  void enableSilentUpload(bool silent, ReplyCompletion completion);
  void requestCurrentUploadStatusWithCompletion(ReplyCompletion completion);
  void deleteCurrentUploadWithCompletion(ReplyCompletion completion);
  // Uploads the file from `offset` on, then marks the upload complete.
  void uploadFirmware(const ZVCameraFirmwareUpdateSteps::Firmware& firmware, uint64_t offset, ProgressBlock progress,
                      Completion completion);
  void finishUpdateWithSha1(const std::string& sha1, ReplyCompletion completion);
  void startUpdateWithCompletion(ReplyCompletion completion);

  // Sends `command` and judges the reply: its non-zero status is the error.
  void processFirmwareUpdateV2Command(const std::shared_ptr<ZVCommand>& command, ReplyCompletion completion);
  // 0 none; 1 SDK error 7; 6 SDK error 13; 2 to 5 and 7 to 11 SDK error 4; above 11 SDK error 1.
  static platform::ErrorPtr errorWithFirmwareUpdateCommandResponseStatus(uint64_t status);

 private:
  void decide(const ZVCameraFirmwareUpdateSteps::Firmware& firmware, const Reply& reply, ProgressBlock progress,
              Completion completion);
  void upload(const ZVCameraFirmwareUpdateSteps::Firmware& firmware, uint64_t offset, ProgressBlock progress,
              Completion completion);
  void start(Completion completion);

  std::weak_ptr<ZVCamera> camera_;
};
