/*
 * Turns an SSID and an intent into a protobuf connect request and hands it to
 * ZVNetworkManagementExchange, which does the sending, the waiting and the completion. The
 * arguments are checked and built first; the answers are then read by the functions in
 * ZVNetworkManagementConnectReaders, with ResponseConnect as the type of the first one.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementConnectAPCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementConnectReaders.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/request_connect.pb.h"
#include "ZelvoSDK/proto/response_connect.pb.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_NetworkConnectExistingAp,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::NetworkManagement, ZVProtoBufIdentifiers::kNetworkManagementFeatureId, 0x04),
};

}  // namespace

const ZVCommandDescription& ZVNetworkManagementConnectAPCommand::description() const { return kDescription; }

ZVRequestArguments ZVNetworkManagementConnectAPCommand::bleArguments() const {
  // A refusal is returned as arguments and not reported here: run() looks for it before it builds
  // a request and completes the command with the error. The intent check also keeps the enum cast
  // below on a value the message knows.
  if (ssid_.empty() || !ZVNetworkManagementConnectReaders::validIntent(connectionIntent_)) {
    return ZVRequestArguments::refused(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "Invalid parameter"));
  }
  Builder<RequestConnect> builder;
  builder->set_ssid(ssid_);
  builder->set_owner_purpose(static_cast<EnumNetworkOwner>(connectionIntent_));
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

void ZVNetworkManagementConnectAPCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                                      ZVCommandCompletionBlock completionBlock) {
  // The exchange is a local that is gone when this method returns. run() copies it into its
  // callbacks, so it need not outlive the call.
  const ZVNetworkManagementExchange exchange{
      .form = *kDescription.ble,
      .notificationId = ZVNetworkManagementConnectReaders::kNotificationId,
      .timeout = kTimeout,
      .name = kDescription.identifier,
      .updateLog = "Connect AP command",
      .failureLog = "Command",
      .reply = &ZVNetworkManagementConnectReaders::reply<ResponseConnect>,
      .notification = &ZVNetworkManagementConnectReaders::notification,
  };
  exchange.run(bleArguments(), sender, std::move(completionBlock));
}
