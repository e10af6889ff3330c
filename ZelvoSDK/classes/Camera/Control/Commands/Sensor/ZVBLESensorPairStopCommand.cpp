/*
 * Describes the request that cancels pairing; the base class fills its query from the scan result.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorPairStopCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

// The names match the base's values by position: address first, then address type.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorPairStop,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/pair/cancel", .query = {"device", "address_type"}},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorPairStopCommand::description() const { return kDescription; }
