/*
 * Sends the closing form of a V2 upload: the layout lists two fields and no file, the shared form
 * code builds the POST, and the reply goes through the base class's decoding.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateDoneV2Command.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUploadForm.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FirmwareUpdateV2,
    .control = ZVControlForm{.path = "/zv/zvSoftUpdate"},
};

}  // namespace

const ZVCommandDescription& ZVFirmwareUpdateDoneV2Command::description() const { return kDescription; }

ZVFirmwareUploadForm::Layout ZVFirmwareUpdateDoneV2Command::layout() const {
  return {.fields = {{"sha1", sha1_}, {"complete", "true"}}, .quotedNames = true};
}

void ZVFirmwareUpdateDoneV2Command::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  // Without an identifier the form goes out with no progress or cancel handling, so the two null
  // blocks are never used.
  ZVFirmwareUploadForm::send(sender, *kDescription.control, layout(), std::nullopt, nullptr, nullptr,
                             processing(std::move(completionBlock)));
}
