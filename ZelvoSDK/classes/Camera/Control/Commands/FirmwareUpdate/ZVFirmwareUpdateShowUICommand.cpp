/*
 * Supplies a row whose query names request but fixes no value, because the value depends on the
 * instance and comes from controlArguments.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateShowUICommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FirmwareUpdateV2,
    .control = ZVControlForm{.path = "/zv/zvSoftUpdate", .query = {"request"}},
};

}  // namespace

const ZVCommandDescription& ZVFirmwareUpdateShowUICommand::description() const { return kDescription; }
