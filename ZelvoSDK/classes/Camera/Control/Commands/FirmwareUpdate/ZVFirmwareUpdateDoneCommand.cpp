/*
 * Supplies a row for each transport; the control row's query name p takes its value, "1" or "0",
 * from controlArguments, while the legacy parameter is fixed.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateDoneCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FwupdateDownloadDone,
    .legacy = ZVLegacyForm{.path = "/camera/OF", .parameter = 1},
    .control = ZVControlForm{.path = "/zv/zvControl/command/fwupdate/download/done", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVFirmwareUpdateDoneCommand::description() const { return kDescription; }
