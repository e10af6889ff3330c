/*
 * Describes an HTTP control request whose reply is taken as data, not as the default reply kind,
 * and has to contain bytes.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVAnalyticsFileGetCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_AnalyticsFileGet,
    .control = ZVControlForm{.path = "/zv/zvControl/analytics/get", .reply = ZVControlReply::Data, .requiresBytes = true},
};

}  // namespace

const ZVCommandDescription& ZVAnalyticsFileGetCommand::description() const { return kDescription; }
