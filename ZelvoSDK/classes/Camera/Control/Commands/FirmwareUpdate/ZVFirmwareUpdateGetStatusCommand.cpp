/*
 * Supplies one table row, the query request=progress on the shared update path; the V2 base class
 * sends it and decodes the reply.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateGetStatusCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FirmwareUpdateV2,
    .control = ZVControlForm{.path = "/zv/zvSoftUpdate", .query = {{"request", "progress"}}},
};

}  // namespace

const ZVCommandDescription& ZVFirmwareUpdateGetStatusCommand::description() const { return kDescription; }
