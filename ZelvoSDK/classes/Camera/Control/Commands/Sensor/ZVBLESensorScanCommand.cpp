/*
 * Sends the scan state as the single query value "p" of the scan path.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorScanCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorScan,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/scan", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorScanCommand::description() const { return kDescription; }

// The state is not limited to 0 and 1: a 2 would be sent as "2".
ZVRequestArguments ZVBLESensorScanCommand::controlArguments() const { return {.query = {std::to_string(scanState_)}}; }
