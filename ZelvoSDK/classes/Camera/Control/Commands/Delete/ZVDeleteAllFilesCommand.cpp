/*
 * Describes the deletion of all files as a bare path in the legacy and HTTP control forms; the
 * class adds no arguments or sending code.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteAllFilesCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_DeleteAllFilesId,
    .legacy = ZVLegacyForm{.path = "/camera/DA"},
    .control = ZVControlForm{.path = "/zv/zvControl/command/storage/delete/all"},
};

}  // namespace

const ZVCommandDescription& ZVDeleteAllFilesCommand::description() const { return kDescription; }
