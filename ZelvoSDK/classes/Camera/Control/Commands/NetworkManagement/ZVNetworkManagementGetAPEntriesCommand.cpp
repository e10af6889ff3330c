/*
 * Asks for one page of scan results and turns the answer into entry objects. Since a single reply
 * ends this request, it goes through ZVBLECommandExecutor and not through the two-answer exchange
 * of the scan and the connects. The executor returns the raw message bytes; the completion wrapped
 * around the caller's block parses them, checks the result and converts the entries.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementGetAPEntriesCommand.h"

#include <cstdint>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkManagementAPEntriesResult.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/request_get_ap_entries.pb.h"
#include "ZelvoSDK/proto/response_get_ap_entries.pb.h"

namespace {

// The reply serializer is named here because the executor runs the whole request from the
// description; the wrapped completion then expects bytes as its data.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_NetworkGetApList,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::NetworkManagement, ZVProtoBufIdentifiers::kNetworkManagementFeatureId, 0x03,
                               ZVBLEReply<ZVBLECameraProtoBufResponseSerializer>),
};

ZVNetworkManagementAPEntry entry(const ResponseGetApEntries::ScanEntry& scanned) {
  const int32_t flags = scanned.scan_entry_flags();
  // The first flag is inverted: it is true when the authenticated bit is clear. An entry with no
  // bits set therefore gives true, false, false, false.
  return ZVNetworkManagementAPEntry(scanned.ssid(), scanned.signal_strength_bars(), scanned.signal_frequency_mhz(),
                                    (flags & EnumScanEntryFlagsScanFlagAuthenticated) == 0,
                                    (flags & EnumScanEntryFlagsScanFlagConfigured) != 0,
                                    (flags & EnumScanEntryFlagsScanFlagBestSsid) != 0,
                                    (flags & EnumScanEntryFlagsScanFlagAssociated) != 0);
}

}  // namespace

const ZVCommandDescription& ZVNetworkManagementGetAPEntriesCommand::description() const { return kDescription; }

ZVRequestArguments ZVNetworkManagementGetAPEntriesCommand::bleArguments() const {
  // The values are 64-bit here and 32-bit in the message, so the range is checked before the
  // casts. Zero is accepted for each of them, and one bad value refuses the whole request.
  if (scanId_ < 0 || startIndex_ < 0 || numberOfEntries_ < 0 || scanId_ > INT32_MAX || startIndex_ > INT32_MAX ||
      numberOfEntries_ > INT32_MAX) {
    return ZVRequestArguments::refused(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "Invalid parameter"));
  }
  Builder<RequestGetApEntries> builder;
  builder->set_start_index(static_cast<int32_t>(startIndex_));
  builder->set_max_entries(static_cast<int32_t>(numberOfEntries_));
  builder->set_scan_id(static_cast<int32_t>(scanId_));
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

void ZVNetworkManagementGetAPEntriesCommand::executeWithBLECommandSender(
    const std::shared_ptr<ZVBLECommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  // The caller's block is moved into the lambda, so nothing in the completion depends on this
  // command object still being there.
  ZVBLECommandExecutor::execute(
      kDescription, bleArguments(), sender,
      [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr response) {
        if (!completionBlock) return;
        // A missing response or one that already has an error is handed on untouched, as there is
        // no message to parse.
        if (!response || response->error()) {
          completionBlock(std::move(response));
          return;
        }
        const platform::Bytes* bytes = response->data().bytesPtr();
        platform::ErrorPtr error;
        auto reply = ZVProtoBuf::safeParseFromData<ResponseGetApEntries>(
            bytes ? platform::ByteView(*bytes) : platform::ByteView(), &error);
        // The camera's own result is looked at only after a clean parse, so a parse error is not
        // overwritten. Past the next check the reply is dereferenced freely, which relies on the
        // parser setting the error whenever it returns none.
        if (reply && !error) error = ZVSDKError::errorWithProtoBufGenericResult(reply->result());
        if (error) {
          // The raw data stays in the response next to the error, unlike in
          // ZVNetworkManagementExchange, where a failure goes out with an empty value.
          completionBlock(ZVCommandResponse::commandResponseWithData(response->data(), error));
          return;
        }
        std::vector<ZVNetworkManagementAPEntry> entries;
        entries.reserve(static_cast<size_t>(reply->entries_size()));
        for (const auto& scanned : reply->entries()) entries.push_back(entry(scanned));
        // The scan id is the one the camera returned, not the one that was asked for. A page
        // without entries is a success with an empty list.
        completionBlock(ZVCommandResponse::commandResponseWithData(
            platform::Value::object(
                std::make_shared<const ZVNetworkManagementAPEntriesResult>(reply->scan_id(), std::move(entries))),
            nullptr));
      });
}
