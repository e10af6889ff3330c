/*
 * Describes the switch as parameter 4 on the legacy path, where ZVPairToRCCommand sends 3, and as
 * a fixed setting path over the control API.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVSwitchToRCCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_UseCurrentWirelessRemoteId,
    .legacy = ZVLegacyForm{.path = "/morvek/WI", .parameter = 4},
    .control = ZVControlForm{.path = "/zv/zvControl/setting/63/2"},
};

}  // namespace

const ZVCommandDescription& ZVSwitchToRCCommand::description() const { return kDescription; }
