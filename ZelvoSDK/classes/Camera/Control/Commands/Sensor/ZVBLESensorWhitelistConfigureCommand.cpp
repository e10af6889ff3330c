/*
 * Sends a paired sensor's address and the wanted reconnection setting to the whitelist configure
 * path, which the remove command uses too with other parameters.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorWhitelistConfigureCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorReplyReader.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorWhitelistConfigure,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/whitelist/configure", .query = {"device", "auto_connect"}},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorWhitelistConfigureCommand::description() const { return kDescription; }

ZVRequestArguments ZVBLESensorWhitelistConfigureCommand::controlArguments() const {
  // The check must come before address() is read, as the sensor pointer may be null.
  if (!sensor_) return ZVBLESensorReplyReader::missingParameter("Sensor parameter required");
  // The values follow the order of the query names: "device", then "auto_connect".
  return {.query = {sensor_->address(), autoConnect_ ? "1" : "0"}};
}
