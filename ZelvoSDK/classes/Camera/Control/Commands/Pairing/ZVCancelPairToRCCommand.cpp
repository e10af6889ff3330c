/*
 * Describes the cancel request as a fixed HTTP path without query values; there is no BLE or
 * legacy form to fall back on.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVCancelPairToRCCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_CancelPairWirelessRemoteId,
    .control = ZVControlForm{.path = "/zv/zvControl/command/wireless/rc/pair/cancel"},
};

}  // namespace

const ZVCommandDescription& ZVCancelPairToRCCommand::description() const { return kDescription; }
