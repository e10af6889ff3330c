/*
 * Adds one step to the shared V2 request: the upload is aborted on the sender before the base
 * class sends request=canceled and decodes the reply.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateCancelV2Command.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FirmwareUpdateV2,
    .control = ZVControlForm{.path = "/zv/zvSoftUpdate", .query = {{"request", "canceled"}}},
};

}  // namespace

const ZVCommandDescription& ZVFirmwareUpdateCancelV2Command::description() const { return kDescription; }

void ZVFirmwareUpdateCancelV2Command::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  // The upload is sent under this same V2 identifier, so no separate upload identifier is needed
  // as in the first generation.
  if (sender) sender->cancelRequestWithCommandIdentifier(std::string(kZVCameraCommand_FirmwareUpdateV2));
  ZVFirmwareUpdateV2Command::executeWithZVControlCommandSender(sender, std::move(completionBlock));
}
