/*
 * Sends one flag, on or off, as a byte parameter over BLE and as query text over the HTTP control
 * API, with both request forms held in a constant description. The BLE path is overridden because
 * a successful switch-on must reach the caller late, while the other outcomes pass straight
 * through the shared executor.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiAPControlCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

// The query name pairs by position with the single value from controlArguments(), so a change to
// one list needs the same change in the other.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_ApControl,
    .ble = ZVBLEForm::command(0x17),
    .control = ZVControlForm{.path = "/zv/zvControl/command/wireless/ap/control", .query = {"p"}},
};

}  // namespace

const ZVCommandDescription& ZVWiFiAPControlCommand::description() const { return kDescription; }

ZVRequestArguments ZVWiFiAPControlCommand::bleArguments() const {
  return {.parameters = {{powerOn_ ? uint8_t{1} : uint8_t{0}}}};
}

ZVRequestArguments ZVWiFiAPControlCommand::controlArguments() const { return {.query = {powerOn_ ? "1" : "0"}}; }

void ZVWiFiAPControlCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                         ZVCommandCompletionBlock completionBlock) {
  if (!powerOn_) {
    ZVBLECommandExecutor::execute(kDescription, bleArguments(), sender, std::move(completionBlock));
    return;
  }
  ZVBLECommandExecutor::execute(
      kDescription, bleArguments(), sender,
      [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr response) mutable {
        if (!completionBlock) return;
        // Only a response with an error skips the wait; a null response is passed on after the
        // delay like a success.
        if (response && response->error()) {
          completionBlock(std::move(response));
          return;
        }
        // The waiting block owns the completion and the response, so it does not need this command
        // to be alive when it runs.
        platform::DispatchQueue::main()->asyncAfter(
            kSwitchOnSettleDelay, [completionBlock = std::move(completionBlock), response = std::move(response)] {
              completionBlock(response);
            });
      });
}
