/*
 * Ties the beacon switch to its HTTP path, whose one query key, "p", receives the "1" or "0" from
 * controlArguments().
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Beacon/ZVBeaconEnableCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_BeaconEnable,
    .control = ZVControlForm{.path = "/zv/zvControl/command/system/enable_beacon", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVBeaconEnableCommand::description() const { return kDescription; }
