/*
 * Runs the older update as a chain of three commands, start, upload and done, each sent from the
 * previous one's completion. An error at any link goes to the caller's completion and ends the
 * chain there. The updater keeps no state of a running update: the file's details and the caller's
 * blocks travel in the lambdas.
 */
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdaterV1.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateCancelCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateDoneCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateStartCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateUploadCommand.h"
#include "ZelvoSDK/classes/Camera/Features/FirmwareUpdate/ZVCameraFirmwareUpdateSteps.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

void ZVCameraFirmwareUpdaterV1::updateWithURL(const platform::URL& fileURL, ProgressBlock progress,
                                              Completion completion) {
  // The file is checked before the camera, so an unreadable file is reported first and costs the
  // camera no command.
  const auto firmware = ZVCameraFirmwareUpdateSteps::firmwareAtURL(fileURL, completion);
  if (!firmware) return;
  const auto camera = ZVCameraFirmwareUpdateSteps::cameraOrFail(camera_.lock(), completion);
  if (!camera) return;
  // The lambdas own the updater, so it outlives a caller that drops it mid-update. They don't own
  // the camera, which is why each step locks it again.
  const auto self = shared_from_this();
  camera->processCommand(std::make_shared<ZVFirmwareUpdateStartCommand>(), [self, firmware = *firmware, progress,
                                                                            completion](ZVCommandResponsePtr response) {
    if (response->error()) {
      if (completion) completion(response->error());
      return;
    }
    const auto camera = ZVCameraFirmwareUpdateSteps::cameraOrFail(self->camera_.lock(), completion);
    if (!camera) return;
    auto upload = std::make_shared<ZVFirmwareUpdateUploadCommand>(firmware.path, firmware.sha1);
    upload->progressBlock = progress;
    // Takes the weak pointer, so that the upload command doesn't keep the camera alive through its
    // own block.
    upload->cancelBlock = [weak = self->camera_](bool* stop) {
      if (stop && ZVCameraFirmwareUpdateSteps::isCanceled(weak.lock())) *stop = true;
    };
    camera->processCommand(upload, [self, completion](ZVCommandResponsePtr response) {
      if (response->error()) {
        if (completion) completion(response->error());
        return;
      }
      const auto camera = ZVCameraFirmwareUpdateSteps::cameraOrFail(self->camera_.lock(), completion);
      if (!camera) return;
      // The camera's answer to "done" says whether it takes the file: the update ends with it.
      camera->processCommand(std::make_shared<ZVFirmwareUpdateDoneCommand>(false),
                             [completion](ZVCommandResponsePtr response) {
                               if (completion) completion(response->error());
                             });
    });
  });
}

void ZVCameraFirmwareUpdaterV1::cancelWithCompletion(Completion completion) {
  const auto camera = ZVCameraFirmwareUpdateSteps::cameraOrFail(camera_.lock(), completion);
  if (!camera) return;
  // Sends a separate command and leaves the chain in updateWithURL alone; that update still
  // reports through its own completion.
  camera->processCommand(std::make_shared<ZVFirmwareUpdateCancelCommand>(),
                         [completion = std::move(completion)](ZVCommandResponsePtr response) {
                           if (completion) completion(response->error());
                         });
}
