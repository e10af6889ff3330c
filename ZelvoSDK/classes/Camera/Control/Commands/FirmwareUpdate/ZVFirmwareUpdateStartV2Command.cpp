/*
 * Supplies one table row, the query request=start on the shared update path; the V2 base class
 * sends it and decodes the reply.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateStartV2Command.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FirmwareUpdateV2,
    .control = ZVControlForm{.path = "/zv/zvSoftUpdate", .query = {{"request", "start"}}},
};

}  // namespace

const ZVCommandDescription& ZVFirmwareUpdateStartV2Command::description() const { return kDescription; }
