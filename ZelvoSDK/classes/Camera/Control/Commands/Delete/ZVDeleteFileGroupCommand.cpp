/*
 * Describes a group deletion as one HTTP control request whose query carries the file path of the
 * group's item; no other transport has a form.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileGroupCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_DeleteFileGroup,
    .control = ZVControlForm{.path = "/zv/zvControl/command/storage/delete/group",
                             .query = {ZVQueryItemForm::filePath("p")}},
};

}  // namespace

const ZVCommandDescription& ZVDeleteFileGroupCommand::description() const { return kDescription; }

