/*
 * Removes a sensor through the whitelist configure path: a fixed "remove" parameter in the
 * description marks the request as a removal, and the sensor's address is the one value given at
 * run time.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorWhitelistRemoveCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorReplyReader.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

// "remove" carries its value "1" here, so controlArguments() supplies a value for "device" alone.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorWhitelistRemove,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/whitelist/configure", .query = {"device", {"remove", "1"}}},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorWhitelistRemoveCommand::description() const { return kDescription; }

ZVRequestArguments ZVBLESensorWhitelistRemoveCommand::controlArguments() const {
  if (!sensor_) return ZVBLESensorReplyReader::missingParameter("Sensor parameter required");
  return {.query = {sensor_->address()}};
}
