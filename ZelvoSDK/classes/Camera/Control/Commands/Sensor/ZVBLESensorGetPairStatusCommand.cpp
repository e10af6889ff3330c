/*
 * Fetches the pairing status with a request that takes no parameters and hands the caller the raw
 * value. The executor delivers the reply to a completion wrapped by ZVBLESensorReplyReader, which
 * passes errors on and turns away data that is not a dictionary before the key is looked up.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetPairStatusCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorReplyReader.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorGetPairStatus,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/pair/status"},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorGetPairStatusCommand::description() const { return kDescription; }

void ZVBLESensorGetPairStatusCommand::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  // The value's type is not checked, and a missing key still completes without an error, so an
  // empty result must be expected.
  ZVControlCommandExecutor::execute(
      kDescription, controlArguments(), sender,
      ZVBLESensorReplyReader::completion(std::move(completionBlock),
                                         ZVBLESensorReplyReader::valueForKey("pairing_status")));
}
