/*
 * Offers one access-point configuration over three transports by handing each ZVCommand entry
 * point to the matching flow of ZVWifiConfigureCommandBase. The flows take only the sender and the
 * completion, so the SSID and password sent are those the command holds when it runs, including a
 * change made through setSSID() or setPassword() after construction.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV1Command.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandBase.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

std::string_view ZVWifiConfigureV1Command::identifier() const { return kZVCameraCommand_NetworkNameId; }

void ZVWifiConfigureV1Command::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                              ZVCommandCompletionBlock completionBlock) {
  executeLegacyFlow(sender, std::move(completionBlock));
}

void ZVWifiConfigureV1Command::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                           ZVCommandCompletionBlock completionBlock) {
  executeBLEFlow(sender, std::move(completionBlock));
}

void ZVWifiConfigureV1Command::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                                 ZVCommandCompletionBlock completionBlock) {
  executeControlFlow(sender, std::move(completionBlock));
}
