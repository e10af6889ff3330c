/*
 * Describes log clearing as an operation chosen by the query on the logging path that the list and
 * prepare commands also use.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVSystemLogClearCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SystemLogClear,
    .control = ZVControlForm{.path = "/zv/zvLogging", .query = {{"p", "clear"}}},
};

}  // namespace

const ZVCommandDescription& ZVSystemLogClearCommand::description() const { return kDescription; }
