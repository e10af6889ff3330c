/*
 * Describes the pair-start request; the base class fills its query from the scan result.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorPairStartCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

// The query names must keep the order of the base's values: address, then address type.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorPairStart,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/pair/start", .query = {"device", "address_type"}},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorPairStartCommand::description() const { return kDescription; }
