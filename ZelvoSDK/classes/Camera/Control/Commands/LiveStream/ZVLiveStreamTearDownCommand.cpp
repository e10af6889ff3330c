/*
 * Ends the camera's stream with a single BLE request that takes no input from the command, so
 * there is nothing to check before it is built.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVLiveStreamTearDownCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVLiveStreamCommandRequestBuilder.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_LiveStreamSetup,
    .ble = ZVLiveStreamCommandRequestBuilder::kForm,
};

}  // namespace

const ZVCommandDescription& ZVLiveStreamTearDownCommand::description() const { return kDescription; }

void ZVLiveStreamTearDownCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                              ZVCommandCompletionBlock completionBlock) {
  // The builder takes the sender by reference, so it is called only when there is one; otherwise
  // send gets a null request, along with the completion.
  auto request = sender ? ZVLiveStreamCommandRequestBuilder::liveStreamTeardownRequestWithSender(*sender) : nullptr;
  ZVLiveStreamCommandRequestBuilder::send(std::move(request), sender, std::move(completionBlock));
}
