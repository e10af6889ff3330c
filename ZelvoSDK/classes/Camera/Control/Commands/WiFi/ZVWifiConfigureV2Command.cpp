/*
 * Renames the access point in one step over HTTP and in two over BLE, where a settings read
 * supplies the password for the write that follows. The BLE reply handler carries its own copies
 * of what the write needs, so the chain doesn't depend on the command object once the read is
 * sent.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV2Command.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiGetSettingsCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandBase.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraWiFiSettings.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

std::string_view ZVWifiConfigureV2Command::identifier() const { return kZVCameraCommand_SetWifiConfigV2; }

// Not offered over the legacy protocol.
void ZVWifiConfigureV2Command::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>&,
                                                              ZVCommandCompletionBlock completionBlock) {
  ZVCommandBase::refuseUnsupported(completionBlock);
}

// The access point takes the name and the password together: the password it has is read first
// and written back. The name is checked only once the read has succeeded.
void ZVWifiConfigureV2Command::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                           ZVCommandCompletionBlock completionBlock) {
  // Empty arguments carry no error of their own, so completeIfRefused() reports the missing
  // sender.
  if (!sender) {
    ZVRequestArguments().completeIfRefused(completionBlock, false);
    return;
  }
  // Holding the sender in the handler keeps it alive until the reply, since the write goes out on
  // it. The SSID is the one set when the read was sent, not a later one.
  sender->processCommand(std::make_shared<ZVWiFiGetSettingsCommand>(),
                         [sender, ssid = ssid(), constraints = constraints(),
                          completionBlock = std::move(completionBlock)](ZVCommandResponsePtr reply) {
                           // A failed read ends the command: its reply goes to the caller
                           // unchanged and nothing is written.
                           if (!reply || reply->error()) {
                             if (completionBlock) completionBlock(std::move(reply));
                             return;
                           }
                           auto settings = ZVWiFiGetSettingsCommand::settingsOfResponse(reply);
                           const std::string password =
                               settings && settings->password() ? *settings->password() : std::string();
                           writeCredentialsOverBLE(sender, ssid, password, constraints, completionBlock);
                         });
}

void ZVWifiConfigureV2Command::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                                 ZVCommandCompletionBlock completionBlock) {
  // The constructor leaves the password empty, so the name goes out alone and no read is needed
  // first.
  executeControlFlow(sender, std::move(completionBlock));
}
