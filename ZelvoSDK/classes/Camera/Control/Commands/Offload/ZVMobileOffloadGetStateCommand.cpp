/*
 * Queries the mobile offload state over BLE or HTTP and gives both replies the same shape, a
 * ZVMobileOffloadStatus held as the response's data object. Each execute method lets the base
 * class send and wraps the completion with the converter for its transport. The BLE converter
 * reads protobuf fields and checks the camera's result code, while the control converter reads
 * JSON keys. Failures reach the caller as a response with an error.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Offload/ZVMobileOffloadGetStateCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDictionaryCheck.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Control/ZVMutableCommandResponse.h"
#include "ZelvoSDK/classes/Models/Values/ZVMobileOffloadStatus.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/vorp_response_get_mobile_offload_state.pb.h"

namespace {

// The state query has no fields, so it carries no parameter.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MobileOffloadGetState,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Query, ZVProtoBufIdentifiers::kQueryFeatureId, 0x78,
                               ZVBLEReply<ZVBLECameraProtoBufResponseSerializer>),
    .control = ZVControlForm{.path = "/zv/zvControl/command/mobile_offload/get_state"},
};

// A response holds data or an error, never both: the reply's bytes go with the error.
platform::ErrorPtr withReplyData(const platform::ErrorPtr& error, const platform::Value& data) {
  // Errors are rebuilt rather than changed: domain and code are kept, the existing user info is
  // copied when it is a dictionary, and the reply is added under the developer data key. An entry
  // already under that key would be replaced.
  platform::Dictionary userInfo;
  if (const auto* info = error->userInfo().dictionaryPtr()) userInfo = *info;
  userInfo.set(platform::Value(kZVSDKErrorDeveloperDataKey), data);
  return platform::Error::make(error->domain(), error->code(), platform::Value(std::move(userInfo)));
}

// Wraps a completion so that the response goes through the given converter first. Taking a plain
// function pointer lets both transports share the wrapper, as the converters are static and have
// the same signature. A null completion stays null.
ZVCommandCompletionBlock processed(ZVCommandCompletionBlock completionBlock,
                                   ZVCommandResponsePtr (*process)(const ZVCommandResponsePtr&)) {
  if (!completionBlock) return nullptr;
  return [completionBlock = std::move(completionBlock), process](ZVCommandResponsePtr response) {
    completionBlock(process(response));
  };
}

}  // namespace

const ZVCommandDescription& ZVMobileOffloadGetStateCommand::description() const { return kDescription; }

void ZVMobileOffloadGetStateCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                                 ZVCommandCompletionBlock completionBlock) {
  ZVDescribedCommand::executeWithBLECommandSender(sender, processed(std::move(completionBlock), processBLEResponse));
}

void ZVMobileOffloadGetStateCommand::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  ZVDescribedCommand::executeWithZVControlCommandSender(sender,
                                                        processed(std::move(completionBlock), processControlResponse));
}

ZVCommandResponsePtr ZVMobileOffloadGetStateCommand::processBLEResponse(const ZVCommandResponsePtr& response) {
  // A failed send has no reply to convert, so its error reaches the caller unchanged.
  if (!response || response->error()) return response;
  auto result = response->mutableCopy();
  // Data that is not bytes is parsed as a message of zero length. The empty buffer is a named
  // local so that the reference to it stays valid throughout the parse.
  const platform::Bytes noBytes;
  const platform::Bytes* bytes = response->data().bytesPtr();
  platform::ErrorPtr error;
  auto reply = ZVProtoBuf::safeParseFromData<VORP_ResponseGetMobileOffloadState>(bytes ? *bytes : noBytes, &error);
  // A parsed reply sets the error from its result code, which leaves it null on success. The
  // single check below therefore covers a failed parse and a failure reported by the camera. Since
  // reply is dereferenced after that check, the parser has to set an error whenever it returns
  // null.
  if (reply) error = ZVSDKError::errorWithProtoBufGenericResult(reply->result());
  if (error) {
    result->setError(withReplyData(error, response->data()));
    return result->copy();
  }
  // The three boot counters pass through uint32_t before they are widened, which prevents sign
  // extension: a counter of -1 becomes 4294967295, not 18446744073709551615.
  auto wakeUpReason = ZVCameraWakeUpReason::cameraWakeUpReasonWithValue(
      reply->camera_wakeup_reason(), static_cast<uint64_t>(reply->hrb_activity()),
      static_cast<uint64_t>(static_cast<uint32_t>(reply->cnt_this_boot_bt())),
      static_cast<uint64_t>(static_cast<uint32_t>(reply->cnt_this_boot_ap())),
      static_cast<uint64_t>(static_cast<uint32_t>(reply->cnt_this_boot_rc())));
  result->setData(platform::Value::object(ZVMobileOffloadStatus::mobileOffloadStatusWithOffloadReadyFlag(
      reply->mobile_offload_state(), reply->new_media_available(), reply->battery_ok(), reply->sd_card_ok(),
      reply->camera_busy(), reply->hrb_paused(), std::move(wakeUpReason))));
  return result->copy();
}

ZVCommandResponsePtr ZVMobileOffloadGetStateCommand::processControlResponse(const ZVCommandResponsePtr& response) {
  if (!response || response->error()) return response;
  const platform::Value& json = response->data();
  // The key lookups below need a JSON object, so a null, an array or plain text is handed to the
  // shared dictionary check instead.
  if (!json.isDictionary()) return ZVDictionaryCheck::checked(response);
  auto wakeUpReason = ZVCameraWakeUpReason::cameraWakeUpReasonWithValue(
      static_cast<int64_t>(jsonUInt64ForKey(&json, "wakeup_reason")), jsonUInt64ForKey(&json, "hrb_activity"),
      jsonUInt64ForKey(&json, "cnt_this_boot_bt"), jsonUInt64ForKey(&json, "cnt_this_boot_ap"),
      jsonUInt64ForKey(&json, "cnt_this_boot_rc"));
  // The arguments are positional and five of them are adjacent flags after the ready flag, so
  // their order must match the BLE converter's. Two keys are named differently from the protobuf
  // fields: "new_media" stands for new_media_available and "paused" for hrb_paused.
  auto status = ZVMobileOffloadStatus::mobileOffloadStatusWithOffloadReadyFlag(
      jsonBoolForKey(&json, "mobile_offload_state"), jsonBoolForKey(&json, "new_media"),
      jsonBoolForKey(&json, "battery_ok"), jsonBoolForKey(&json, "sd_card_ok"), jsonBoolForKey(&json, "camera_busy"),
      jsonBoolForKey(&json, "paused"), std::move(wakeUpReason));
  // Unlike the BLE converter, which edits a copy of the reply, this builds a new response that
  // holds only the status.
  return std::make_shared<ZVCommandResponse>(platform::Value::object(std::move(status)));
}
