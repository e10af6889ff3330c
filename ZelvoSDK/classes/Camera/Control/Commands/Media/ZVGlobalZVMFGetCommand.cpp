/*
 * Describes a metadata request whose "p" item the base fills with the media item's folder and
 * name, and whose reply is taken as raw data instead of a dictionary.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVGlobalZVMFGetCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaGetGlobalZvmf,
    .control = ZVControlForm{.path = "/zv/zvMediaMetadata",
                             .query = {ZVQueryItemForm::filePath("p"), {"t", "zvmf"}},
                             .reply = ZVControlReply::Data,
                             .requiresBytes = true},
};

}  // namespace

const ZVCommandDescription& ZVGlobalZVMFGetCommand::description() const { return kDescription; }
