/*
 * Asks for the client identifier on the BLE query channel and unwraps it from the protobuf reply.
 * The request has no arguments of its own; the work lies in the execute override, which passes the
 * reply through ZVCrossClientReplyReader so that the caller receives plain text or an error.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientGetClientIdCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVCrossClientReplyReader.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/proto/vorp_response_get_client_id.pb.h"

namespace {

// Shares its channel and feature id with the association state query (0x7C), so this byte selects
// the question asked.
constexpr uint8_t kGetClientIdActionId = 0x7D;

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_CrossClientGetClientId,
    .ble = ZVBLEForm::protoBuf(ZVBLEChannel::Query, ZVProtoBufIdentifiers::kQueryFeatureId, kGetClientIdActionId,
                               &ZVBLEReply<ZVBLECameraProtoBufResponseSerializer>),
};

}  // namespace

const ZVCommandDescription& ZVCrossClientGetClientIdCommand::description() const { return kDescription; }

void ZVCrossClientGetClientIdCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                                  ZVCommandCompletionBlock completionBlock) {
  ZVBLECommandExecutor::execute(
      kDescription, bleArguments(), sender, [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr reply) {
        if (!completionBlock) return;
        // The lambda can use the message directly, since the reader calls it only after a good
        // parse and a successful result.
        completionBlock(ZVCrossClientReplyReader::read<VORP_ResponseGetClientId>(
            reply, [](const VORP_ResponseGetClientId& message) { return platform::Value(message.client_id()); }));
      });
}
