/*
 * Builds a protobuf request from an SSID, a password and an intent, and runs it through
 * ZVNetworkManagementExchange. The steps are those of ZVNetworkManagementConnectAPCommand: check
 * and build the arguments, then let run() report a refusal or send the request. The notification
 * is read the same way too; the request id, the message types and the password are what differ.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementConnectNewAPCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementConnectReaders.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/request_connect_new.pb.h"
#include "ZelvoSDK/proto/response_connect_new.pb.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_NetworkConnectNewAp,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::NetworkManagement, ZVProtoBufIdentifiers::kNetworkManagementFeatureId, 0x05),
};

}  // namespace

const ZVCommandDescription& ZVNetworkManagementConnectNewAPCommand::description() const { return kDescription; }

ZVRequestArguments ZVNetworkManagementConnectNewAPCommand::bleArguments() const {
  // An empty password counts as a missing one, so a network without a password can't be requested
  // through this command. The one error text covers all three values and does not tell which of
  // them failed.
  if (ssid_.empty() || password_.empty() || !ZVNetworkManagementConnectReaders::validIntent(connectionIntent_)) {
    return ZVRequestArguments::refused(
        ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "Invalid parameter(s)"));
  }
  Builder<RequestConnectNew> builder;
  builder->set_ssid(ssid_);
  builder->set_password(password_);
  builder->set_owner_purpose(static_cast<EnumNetworkOwner>(connectionIntent_));
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

void ZVNetworkManagementConnectNewAPCommand::executeWithBLECommandSender(
    const std::shared_ptr<ZVBLECommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  // The name and the two log labels are fixed texts. Keep it so: they end up in the operation's
  // name and in the log, while the SSID and the password go into the request message alone.
  const ZVNetworkManagementExchange exchange{
      .form = *kDescription.ble,
      .notificationId = ZVNetworkManagementConnectReaders::kNotificationId,
      .timeout = kTimeout,
      .name = kDescription.identifier,
      .updateLog = "Connect new AP command",
      .failureLog = "Command",
      .reply = &ZVNetworkManagementConnectReaders::reply<ResponseConnectNew>,
      .notification = &ZVNetworkManagementConnectReaders::notification,
  };
  exchange.run(bleArguments(), sender, std::move(completionBlock));
}
