#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV1Command.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandBase.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

std::string_view ZVWifiConfigureV1Command::identifier() const { return kZVCameraCommand_NetworkNameId; }

// The legacy and BLE flows need the camera's init exchange and its access-point service, which
// this SDK does not speak yet: they refuse rather than send half a configuration.
void ZVWifiConfigureV1Command::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>&,
                                                              ZVCommandCompletionBlock completionBlock) {
  ZVCommandBase::refuseUnsupported(completionBlock);
}

void ZVWifiConfigureV1Command::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>&,
                                                           ZVCommandCompletionBlock completionBlock) {
  ZVCommandBase::refuseUnsupported(completionBlock);
}

void ZVWifiConfigureV1Command::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                                 ZVCommandCompletionBlock completionBlock) {
  executeControlFlow(sender, std::move(completionBlock));
}
