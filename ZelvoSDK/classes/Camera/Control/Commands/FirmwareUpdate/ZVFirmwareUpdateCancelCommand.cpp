/*
 * Cancels in two steps on either transport: the sender first drops the request held under the file
 * upload's identifier, then the base class sends the cancel request described by the table row.
 * The two overrides differ only in their sender type.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateCancelCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FwupdateDownloadCancel,
    .legacy = ZVLegacyForm{.path = "/camera/OM", .parameter = 0},
    .control = ZVControlForm{.path = "/zv/zvControl/command/fwupdate/download/cancel"},
};

}  // namespace

const ZVCommandDescription& ZVFirmwareUpdateCancelCommand::description() const { return kDescription; }

void ZVFirmwareUpdateCancelCommand::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                                   ZVCommandCompletionBlock completionBlock) {
  // The identifier is the upload's, since this command's own one names only the cancel request. A
  // null sender skips the abort, but the base call still receives the completion.
  if (sender) sender->cancelRequestWithCommandIdentifier(std::string(kZVCameraCommand_FwupdateDownloadFile));
  ZVDescribedCommand::executeWithLegacyCommandSender(sender, std::move(completionBlock));
}

void ZVFirmwareUpdateCancelCommand::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  if (sender) sender->cancelRequestWithCommandIdentifier(std::string(kZVCameraCommand_FwupdateDownloadFile));
  ZVDescribedCommand::executeWithZVControlCommandSender(sender, std::move(completionBlock));
}
