/*
 * Reads the sensor auto-connect setting over the HTTP control API. The description has no BLE
 * form, and the request names no query items of its own.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetAutoconnectCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorReplyReader.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorGetAutoconnect,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/configure"},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorGetAutoconnectCommand::description() const { return kDescription; }

void ZVBLESensorGetAutoconnectCommand::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  // Calls the executor directly so that the caller's block can be wrapped first: the reply reader
  // picks the value under "auto_connect" out of the reply, and the caller receives that value.
  ZVControlCommandExecutor::execute(
      kDescription, controlArguments(), sender,
      ZVBLESensorReplyReader::completion(std::move(completionBlock),
                                         ZVBLESensorReplyReader::valueForKey("auto_connect")));
}
