/*
 * Runs the accessory set-up connect, plain or with a test network, along one path: the ordinary
 * execute calls the test variant with no test values. arguments() checks the numbers and builds
 * the message, then ZVNetworkManagementExchange sends it and waits for the reply and the
 * notification. The time-out is used twice, as a field for the camera and as the limit of the
 * exchange.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementConnectMFiCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementConnectReaders.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/request_connect_mfi.pb.h"
#include "ZelvoSDK/proto/response_connect_mfi.pb.h"

namespace {

// The provisioning value that marks a test request.
constexpr EnumProvisioning kTestRequest = EnumProvisioningProvisioningStarted;

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_NetworkConnectMfi,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::NetworkManagement, ZVProtoBufIdentifiers::kNetworkManagementFeatureId, 0x0D),
};

}  // namespace

const ZVCommandDescription& ZVNetworkManagementConnectMFiCommand::description() const { return kDescription; }

ZVRequestArguments ZVNetworkManagementConnectMFiCommand::arguments(const std::optional<std::string>& testSSID,
                                                                   const std::optional<std::string>& testPassword) const {
  // The message field is a signed 32-bit number, so a larger time-out is refused and not cut short
  // by the cast. Both ends of the range are allowed: 0 and 2147483647 pass, -1 and 2147483648 are
  // refused.
  if (timeoutSeconds_ < 0 || timeoutSeconds_ > INT32_MAX ||
      !ZVNetworkManagementConnectReaders::validIntent(connectionIntent_)) {
    return ZVRequestArguments::refused(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "Invalid parameter"));
  }
  Builder<RequestConnectMFi> builder;
  builder->set_mfi_timeout_seconds(static_cast<int32_t>(timeoutSeconds_));
  // The SSID alone decides whether this is a test request. A password without an SSID is ignored,
  // and an SSID without a password goes with an empty one, so the three test fields are set
  // together or not at all.
  if (testSSID) {
    builder->set_test_request(kTestRequest);
    builder->set_test_ssid(*testSSID);
    builder->set_test_password(testPassword.value_or(std::string()));
  }
  builder->set_owner_purpose(static_cast<EnumNetworkOwner>(connectionIntent_));
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

void ZVNetworkManagementConnectMFiCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                                       ZVCommandCompletionBlock completionBlock) {
  sendRequestWithBLECommandSender(sender, std::nullopt, std::nullopt, std::move(completionBlock));
}

void ZVNetworkManagementConnectMFiCommand::sendRequestWithBLECommandSender(
    const std::shared_ptr<ZVBLECommandSender>& sender, const std::optional<std::string>& testSSID,
    const std::optional<std::string>& testPassword, ZVCommandCompletionBlock completionBlock) const {
  // The time-out is the caller's here, where the other two connects use a fixed kTimeout. An
  // out-of-range value does not reach the task, because arguments() has then refused the request
  // and run() stops at that.
  const ZVNetworkManagementExchange exchange{
      .form = *kDescription.ble,
      .notificationId = ZVNetworkManagementConnectReaders::kNotificationId,
      .timeout = static_cast<double>(timeoutSeconds_),
      .name = kDescription.identifier,
      .updateLog = "Connect MFi command",
      .failureLog = "Command",
      .reply = &ZVNetworkManagementConnectReaders::reply<ResponseConnectMFi>,
      .notification = &ZVNetworkManagementConnectReaders::notification,
  };
  exchange.run(arguments(testSSID, testPassword), sender, std::move(completionBlock));
}
