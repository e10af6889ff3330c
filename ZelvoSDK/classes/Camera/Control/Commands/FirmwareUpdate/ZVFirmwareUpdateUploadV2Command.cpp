/*
 * Describes the V2 upload form and sends it through the shared form code, with the reply decoded
 * by the base class's processing step.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateUploadV2Command.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FirmwareUpdateV2,
    .control = ZVControlForm{.path = "/zv/zvSoftUpdate"},
};

}  // namespace

const ZVCommandDescription& ZVFirmwareUpdateUploadV2Command::description() const { return kDescription; }

ZVFirmwareUploadForm::Layout ZVFirmwareUpdateUploadV2Command::layout() const {
  // The offset appears twice and must agree: the field tells the camera where the bytes belong,
  // and the file part starts reading there. With offset 1000 in a 5000-byte file, the field says
  // "1000" and 4000 bytes follow.
  return {
      .fields = {{"sha1", sha1_}, {"offset", std::to_string(offset_)}},
      .quotedNames = true,
      .file = ZVFirmwareUploadForm::FilePart{.path = filePath_, .fileName = "firmware.zip", .offset = offset_},
  };
}

void ZVFirmwareUpdateUploadV2Command::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  ZVFirmwareUploadForm::send(sender, *kDescription.control, layout(), std::string(kDescription.identifier),
                             progressBlock, cancelBlock, processing(std::move(completionBlock)));
}
