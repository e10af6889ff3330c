/*
 * Queries a user's association state over BLE and reduces the reply to a number. bleArguments()
 * builds the request or a refusal, the executor takes it with the description, and
 * ZVCrossClientReplyReader checks the reply before the lambda here sees the message.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientGetAssociatedStateCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientReplyReader.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/vorp_request_get_association_state.pb.h"
#include "ZelvoSDK/proto/vorp_response_get_association_state.pb.h"

namespace {

constexpr uint8_t kGetAssociationStateActionId = 0x7C;

// Names a reply serializer, unlike the set command, because the answer holds a state to be read
// and not just a result.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_CrossClientGetAssociationState,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Query, ZVProtoBufIdentifiers::kQueryFeatureId,
                               kGetAssociationStateActionId, &ZVBLEReply<ZVBLECameraProtoBufResponseSerializer>),
};

}  // namespace

const ZVCommandDescription& ZVCrossClientGetAssociatedStateCommand::description() const { return kDescription; }

ZVRequestArguments ZVCrossClientGetAssociatedStateCommand::bleArguments() const {
  // Tests whether an identifier was given, not its content: an empty string counts as given.
  if (!identifier_) {
    return ZVRequestArguments::refused(ZVSDKError::errorWithCode(
        ZVSDKErrorCodeInvalidParameter, ZVSDKError::mainBundleLocalizedString("identifier parameter required")));
  }
  Builder<VORP_RequestGetAssociationState> builder;
  builder->set_zelvo_user_id(*identifier_);
  return {.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
}

void ZVCrossClientGetAssociatedStateCommand::executeWithBLECommandSender(
    const std::shared_ptr<ZVBLECommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  ZVBLECommandExecutor::execute(
      kDescription, bleArguments(), sender, [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr reply) {
        if (!completionBlock) return;
        // The reader returns a null or failed reply as it came, and runs the lambda only when the
        // message parsed and its result was a success.
        completionBlock(ZVCrossClientReplyReader::read<VORP_ResponseGetAssociationState>(
            reply, [](const VORP_ResponseGetAssociationState& message) {
              // Keeps 1 and 2 and folds every other number into 0, so callers never meet an
              // undocumented state: a 3 from the camera is reported as 0.
              const int state = message.association_state();
              return platform::Value(int64_t{state == 1 || state == 2 ? state : 0});
            }));
      });
}
