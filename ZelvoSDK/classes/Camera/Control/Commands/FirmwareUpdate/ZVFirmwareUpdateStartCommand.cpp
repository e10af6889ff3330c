/*
 * Supplies a row for each transport; the legacy one shares its path with the cancel command and
 * differs in the parameter, 1 here against 0 there.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateStartCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FwupdateDownloadStart,
    .legacy = ZVLegacyForm{.path = "/camera/OM", .parameter = 1},
    .control = ZVControlForm{.path = "/zv/zvControl/command/fwupdate/download/start"},
};

}  // namespace

const ZVCommandDescription& ZVFirmwareUpdateStartCommand::description() const { return kDescription; }
