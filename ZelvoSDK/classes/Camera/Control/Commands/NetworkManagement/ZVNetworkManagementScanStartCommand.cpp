/*
 * Starts a scan and waits for its outcome through ZVNetworkManagementExchange. The reply and the
 * later notification both carry a scanning state, and errorWithScanningState() judges the two by
 * the same table. A reply without an error keeps the exchange waiting; the notification then
 * yields the scan id and the totals as the result of the command.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementScanStartCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementExchange.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkManagementScanResult.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/notif_start_scan.pb.h"
#include "ZelvoSDK/proto/response_start_scan.pb.h"

namespace {

constexpr uint8_t kNotificationId = 0x0B;

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_NetworkStartApScan,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::NetworkManagement, ZVProtoBufIdentifiers::kNetworkManagementFeatureId, 0x02),
};

// The English text is the lookup key for the localized message, so changing it at a call site also
// changes which translation is looked up.
platform::ErrorPtr scanError(int64_t code, const char* key) {
  return ZVSDKError::errorWithCode(code, ZVSDKError::mainBundleLocalizedString(key));
}

}  // namespace

const ZVCommandDescription& ZVNetworkManagementScanStartCommand::description() const { return kDescription; }

// This has to stay callable without an object, because the readers below use it from lambdas that
// capture nothing.
platform::ErrorPtr ZVNetworkManagementScanStartCommand::errorWithScanningState(int64_t scanningState) {
  switch (scanningState) {
    case EnumScanningScanningUnknown: return scanError(ZVSDKErrorCodeUnknown, "Unknown scan error");
    case EnumScanningScanningNeverStarted: return scanError(ZVSDKErrorCodeDeviceNotReady, "Scanning never started");
    // The two cancelled states share one error code, so a caller can tell them apart only by the
    // message.
    case EnumScanningScanningAbortedBySystem: return scanError(ZVSDKErrorCodeCancelled, "Scan aborted by system");
    case EnumScanningScanningCancelledByUser: return scanError(ZVSDKErrorCodeCancelled, "Scan canceled by user");
    // Any other state counts as no error, including values this table does not know. In the reply
    // that means going on to wait, in the notification it means success.
    default: return nullptr;
  }
}

void ZVNetworkManagementScanStartCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                                      ZVCommandCompletionBlock completionBlock) {
  const ZVNetworkManagementExchange exchange{
      .form = *kDescription.ble,
      .notificationId = kNotificationId,
      .timeout = kTimeout,
      .name = kDescription.identifier,
      .updateLog = "Scan Start command",
      .failureLog = "Scan command",
      .reply = [](platform::ByteView message) -> platform::ErrorPtr {
        platform::ErrorPtr error;
        auto reply = ZVProtoBuf::safeParseFromData<ResponseStartScanning>(message, &error);
        if (!reply) return error;
        if (auto failure = ZVSDKError::errorWithProtoBufGenericResult(reply->result())) return failure;
        return errorWithScanningState(reply->scanning_state());
      },
      .notification = [](platform::ByteView message, platform::ErrorPtr* error) -> platform::Value {
        auto notification = ZVProtoBuf::safeParseFromData<NotifStartScanning>(message, error);
        if (!notification) return {};
        // The assignment is intended: it stores the error for run() and tests it in one step. A
        // null error marks success, so the empty value is returned only together with an error.
        if ((*error = errorWithScanningState(notification->scanning_state()))) return {};
        // The scan id is what ZVNetworkManagementGetAPEntriesCommand needs to read the entries,
        // which are not part of this result.
        return platform::Value::object(std::make_shared<const ZVNetworkManagementScanResult>(
            notification->scan_id(), notification->total_entries(), notification->total_configured_ssid()));
      },
  };
  exchange.run(bleArguments(), sender, std::move(completionBlock));
}
