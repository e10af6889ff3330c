/*
 * Asks the camera to create a preset and hands the caller its identifier instead of the raw reply.
 * The argument methods build the request for each transport, and both execute overrides wrap the
 * caller's block with processResponse() before the base class sends. When the reply arrives, that
 * wrapper runs parseCreateResponseData() on its bytes and passes on a response holding either the
 * identifier or an error.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Preset/ZVCreatePresetCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Control/ZVMutableCommandResponse.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/vorp_request_create_custom_preset.pb.h"
#include "ZelvoSDK/proto/vorp_request_set_preset.pb.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_CreatePreset,
    // The reply is the creation message itself, not a generic result.
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, 0x76,
                               ZVBLEReply<ZVBLECameraProtoBufResponseSerializer>),
    .control = ZVControlForm{.path = "/zv/zvControl/preset/create",
                             .query = {"group_id", "fmode", "icon", "name"},
                             .reply = ZVControlReply::Data},
};

}  // namespace

const ZVCommandDescription& ZVCreatePresetCommand::description() const { return kDescription; }

// The message fields are 32 bits wide, so each stored 64-bit value is cut to its low 32 bits; the
// casts go through uint32_t first and then to the enum type the setter takes.
ZVRequestArguments ZVCreatePresetCommand::bleArguments() const {
  Builder<VORP_RequestSetPresetCreate> builder;
  builder->set_group_id(static_cast<uint32_t>(group_));
  builder->set_mode(static_cast<VORP_EnumFlatMode>(static_cast<uint32_t>(mode_)));
  builder->set_icon(static_cast<VORP_EnumPresetIcon>(static_cast<uint32_t>(icon_)));
  builder->set_title_id(static_cast<VORP_EnumPresetTitle>(static_cast<uint32_t>(titleId_)));
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

// Every item unsigned, so a negative icon or title id reads as its two's complement.
ZVRequestArguments ZVCreatePresetCommand::controlArguments() const {
  // The order follows the query names in kDescription, so the title id is sent under "name". An
  // icon of -1 is written as 18446744073709551615.
  return {.query = {std::to_string(group_), std::to_string(mode_), std::to_string(static_cast<uint64_t>(icon_)),
                    std::to_string(static_cast<uint64_t>(titleId_))}};
}

// Adds only the reply handling; the base class still does the sending, with bleArguments().
void ZVCreatePresetCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                        ZVCommandCompletionBlock completionBlock) {
  ZVDescribedCommand::executeWithBLECommandSender(sender, processResponse(std::move(completionBlock)));
}

void ZVCreatePresetCommand::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                              ZVCommandCompletionBlock completionBlock) {
  ZVDescribedCommand::executeWithZVControlCommandSender(sender, processResponse(std::move(completionBlock)));
}

ZVCommandCompletionBlock ZVCreatePresetCommand::processResponse(ZVCommandCompletionBlock completionBlock) {
  // A null block stays null instead of being wrapped, since the wrapper calls it without a check.
  if (!completionBlock) return nullptr;
  return [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr response) {
    // Works on a mutable copy, leaving the sender's response as it was; a null response is
    // replaced by a new object so that the caller still gets an answer.
    auto result = response ? response->mutableCopy() : std::make_shared<ZVMutableCommandResponse>();
    // A response that already has an error keeps it, and its data is passed on unparsed.
    if (!result->error()) {
      platform::ErrorPtr error;
      platform::Value identifier = parseCreateResponseData(result->data(), &error);
      // Both fields are set on either outcome: success stores a null error with the identifier,
      // failure stores the error and replaces the raw bytes with a null value.
      result->setError(error);
      result->setData(std::move(identifier));
    }
    completionBlock(result->copy());
  };
}

platform::Value ZVCreatePresetCommand::parseCreateResponseData(const platform::Value& data, platform::ErrorPtr* error) {
  const platform::Bytes* bytes = data.bytesPtr();
  // The parse error itself is of no use to the caller: any failure is the same invalid reply.
  auto reply = bytes ? ZVProtoBuf::safeParseFromData<VORP_ResponseCreateCustomPreset>(*bytes) : nullptr;
  // The presence check tells a reply without an identifier from one whose identifier is 0, which
  // is accepted.
  if (!reply || !reply->has_preset_id()) {
    if (error) *error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, "Invalid response data");
    return {};
  }
  return platform::Value(static_cast<int64_t>(reply->preset_id()));
}
