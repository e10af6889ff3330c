/*
 * Describes the log dump as an HTTP control request on the logging path, with the operation named
 * in the query and no arguments.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVSystemLogPrepareCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SystemLogPrepare,
    .control = ZVControlForm{.path = "/zv/zvLogging", .query = {{"p", "dumplogs"}}},
};

}  // namespace

const ZVCommandDescription& ZVSystemLogPrepareCommand::description() const { return kDescription; }
