#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV2Command.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandBase.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

std::string_view ZVWifiConfigureV2Command::identifier() const { return kZVCameraCommand_SetWifiConfigV2; }

// Not offered over the legacy protocol. The BLE flow reads the current password first through the
// access-point service, which this SDK does not speak yet: it refuses rather than guess.
void ZVWifiConfigureV2Command::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>&,
                                                              ZVCommandCompletionBlock completionBlock) {
  ZVCommandBase::refuseUnsupported(completionBlock);
}

void ZVWifiConfigureV2Command::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>&,
                                                           ZVCommandCompletionBlock completionBlock) {
  ZVCommandBase::refuseUnsupported(completionBlock);
}

void ZVWifiConfigureV2Command::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                                 ZVCommandCompletionBlock completionBlock) {
  executeControlFlow(sender, std::move(completionBlock));
}
