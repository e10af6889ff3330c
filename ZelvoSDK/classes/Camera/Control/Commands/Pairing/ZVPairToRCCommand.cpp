/*
 * Describes pairing with a new remote for two transports: parameter 3 on the legacy path, which
 * ZVSwitchToRCCommand also uses, and a control path without query values.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVPairToRCCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_UseNewWirelessRemoteId,
    .legacy = ZVLegacyForm{.path = "/morvek/WI", .parameter = 3},
    .control = ZVControlForm{.path = "/zv/zvControl/command/wireless/rc/pair"},
};

}  // namespace

const ZVCommandDescription& ZVPairToRCCommand::description() const { return kDescription; }
