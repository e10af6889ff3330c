/*
 * Turns the success or failure of a request without parameters into a boolean. The reply's data is
 * not looked at: the completion given to the executor checks only whether a reply came and whether
 * it carries an error, then builds a fresh response.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorPairingAvailableCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SensorPairingAvailable,
    .control = ZVControlForm{.path = "/zv/zvControl/command/ble/pairing_available"},
};

}  // namespace

const ZVCommandDescription& ZVBLESensorPairingAvailableCommand::description() const { return kDescription; }

void ZVBLESensorPairingAvailableCommand::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  ZVControlCommandExecutor::execute(kDescription, controlArguments(), sender,
                                    [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr reply) {
                                      if (!completionBlock) return;
                                      // A missing reply counts as false, just like one with an
                                      // error. False therefore does not tell a camera that cannot
                                      // pair from a request that failed, and the error itself is
                                      // dropped here.
                                      const bool available = reply && !reply->error();
                                      completionBlock(
                                          ZVCommandResponse::commandResponseWithData(platform::Value(available), nullptr));
                                    });
}
