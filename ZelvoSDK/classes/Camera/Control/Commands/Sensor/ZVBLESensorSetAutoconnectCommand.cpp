/*
 * Sends one on/off value to the general configure path. No device is named in the query, unlike in
 * the whitelist configure command, which addresses a single sensor.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorSetAutoconnectCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorSetAutoconnect,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/configure", .query = {"auto_connect"}},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorSetAutoconnectCommand::description() const { return kDescription; }

ZVRequestArguments ZVBLESensorSetAutoconnectCommand::controlArguments() const {
  // The flag travels as the text "1" or "0", not as true or false.
  return {.query = {autoConnect_ ? "1" : "0"}};
}
