/*
 * Describes the deletion of the last file as a bare path for the legacy and HTTP control
 * transports, so no file name is needed.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteLastFileCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_DeleteLastFileId,
    .legacy = ZVLegacyForm{.path = "/camera/DL"},
    .control = ZVControlForm{.path = "/zv/zvControl/command/storage/delete/last"},
};

}  // namespace

const ZVCommandDescription& ZVDeleteLastFileCommand::description() const { return kDescription; }
