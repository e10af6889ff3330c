/*
 * Describes the first-generation upload form and judges the camera's answer to it. Both execute
 * methods hand the same layout, identifier and progress and cancel blocks to the shared form code
 * and differ only in sender and target path. The completion is wrapped first, so the caller sees a
 * reply only after its status was checked.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateUploadCommand.h"

#include <cstdlib>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Control/ZVMutableCommandResponse.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FwupdateDownloadFile,
    .legacy = ZVLegacyForm{.path = "/zv/zvUpdate", .root = ZVLegacyRoot::Boss},
    .control = ZVControlForm{.path = "/zv/zvUpdate"},
};

ZVCommandCompletionBlock statusChecked(ZVCommandCompletionBlock completion) {
  // A null completion stays null, so the wrapper never calls an empty block.
  if (!completion) return nullptr;
  return [completion = std::move(completion)](ZVCommandResponsePtr response) {
    completion(ZVFirmwareUpdateUploadCommand::checkedStatus(response));
  };
}

}  // namespace

const ZVCommandDescription& ZVFirmwareUpdateUploadCommand::description() const { return kDescription; }

ZVFirmwareUploadForm::Layout ZVFirmwareUpdateUploadCommand::layout() const {
  return {
      .fields = {{"DirectToSD", "1"}, {"sha1", digest_}, {"update", "submit"}},
      .quotedNames = false,
      .file = ZVFirmwareUploadForm::FilePart{.path = filePath_, .fileName = "firmware.zvu"},
  };
}

ZVCommandResponsePtr ZVFirmwareUpdateUploadCommand::checkedStatus(const ZVCommandResponsePtr& response) {
  // A missing response or one that already failed passes through unchanged, which keeps the
  // earlier error.
  if (!response || response->error()) return response;
  const auto status = jsonStringForKey(&response->data(), "status");
  const long value = status ? std::strtol(status->c_str(), nullptr, 10) : 0;
  // Text "0" passes. Text "3" gives value 3 and an error with message "3"; a missing status also
  // has value 0, which is why its presence is tested as well.
  if (status && value == 0) return response;
  // The error goes on a copy, so the response passed in, which others may share, stays as it was.
  auto rewritten = response->mutableCopy();
  rewritten->setError(ZVSDKError::errorWithCodeMessageData(ZVSDKErrorCodeInvalidData, std::to_string(value),
                                                           response->data()));
  return rewritten->copy();
}

void ZVFirmwareUpdateUploadCommand::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                                   ZVCommandCompletionBlock completionBlock) {
  ZVFirmwareUploadForm::send(sender, *kDescription.legacy, layout(), std::string(kDescription.identifier), progressBlock,
                             cancelBlock, statusChecked(std::move(completionBlock)));
}

void ZVFirmwareUpdateUploadCommand::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  ZVFirmwareUploadForm::send(sender, *kDescription.control, layout(), std::string(kDescription.identifier),
                             progressBlock, cancelBlock, statusChecked(std::move(completionBlock)));
}
