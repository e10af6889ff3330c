/*
 * Sends a status query over BLE and turns its reply into the offload state dictionary. The base
 * class does the sending; executeWithBLECommandSender only wraps the completion, so that the reply
 * passes through processResponse before the caller sees it. processResponse is static and needs no
 * command, just a response.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMediaOffloadGetStatusCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Control/ZVMutableCommandResponse.h"
#include "ZelvoSDK/classes/Models/Values/ZVMediaOffloadState.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/vorp_notify_qvtstatus.pb.h"

namespace {

// An empty status query has no bytes, so the request carries no parameter.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaOffloadGetStatus,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Query, ZVProtoBufIdentifiers::kQueryFeatureId, 0x7E,
                               ZVBLEReply<ZVBLECameraProtoBufResponseSerializer>),
};

}  // namespace

const ZVCommandDescription& ZVMediaOffloadGetStatusCommand::description() const { return kDescription; }

void ZVMediaOffloadGetStatusCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                                 ZVCommandCompletionBlock completionBlock) {
  // A missing completion stays missing instead of being hidden inside a wrapper. The lambda takes
  // over the caller's block before the variable is assigned again, so the wrapper calls that block
  // and not itself.
  if (completionBlock) {
    completionBlock = [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr response) {
      completionBlock(processResponse(response));
    };
  }
  ZVDescribedCommand::executeWithBLECommandSender(sender, std::move(completionBlock));
}

ZVCommandResponsePtr ZVMediaOffloadGetStatusCommand::processResponse(const ZVCommandResponsePtr& response) {
  // Transport errors and missing responses pass through as they are, so parsing only sees replies
  // that arrived.
  if (!response || response->error()) return response;
  auto result = response->mutableCopy();
  // A reply without message bytes is the empty message.
  const platform::Bytes* bytes = response->data().bytesPtr();
  // There are three cases: bytes are parsed, null data becomes a default message, and data of some
  // other type gives no status. The last case and a failed parse both end in the error below.
  auto status = bytes ? ZVProtoBuf::safeParseFromData<VORP_NotifyQVTStatus>(*bytes)
                      : (response->data().isNull() ? std::make_shared<const VORP_NotifyQVTStatus>() : nullptr);
  if (!status) {
    result->setError(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData,
                                               ZVSDKError::mainBundleLocalizedString("Error parsing response")));
  } else {
    result->setData(ZVMediaOffloadState::convertVORP_NotifyQVTStatusToDictionary(status.get()));
  }
  return result->copy();
}
