/*
 * Checks the stream URL and then hands the camera one set-up request over BLE. The check comes
 * first, so the sending step can read the URL without testing it again; a bad URL ends the command
 * through its completion before a request is built. Both steps are open to derived commands, which
 * pass their own scheme and message.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVLiveStreamSetupCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVLiveStreamCommandRequestBuilder.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_LiveStreamSetup,
    .ble = ZVLiveStreamCommandRequestBuilder::kForm,
};

}  // namespace

const ZVCommandDescription& ZVLiveStreamSetupCommand::description() const { return kDescription; }

void ZVLiveStreamSetupCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                           ZVCommandCompletionBlock completionBlock) {
  if (auto error = urlError("rtmp", "Invalid/missing rtmp URL")) {
    ZVCommandResponse::completeWithError(completionBlock, error);
    return;
  }
  sendSetupRequest(sender, std::move(completionBlock));
}

platform::ErrorPtr ZVLiveStreamSetupCommand::urlError(std::string_view scheme, std::string_view message) const {
  // The whole scheme has to match, so "rtmps" does not pass for "rtmp".
  if (rtmpURL_ && !rtmpURL_->absoluteString().empty() && rtmpURL_->scheme() == scheme) return nullptr;
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, std::string(message));
}

// Call this only after urlError returned null: rtmpURL_ is dereferenced without a check.
void ZVLiveStreamSetupCommand::sendSetupRequest(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                ZVCommandCompletionBlock completionBlock) const {
  // The builder takes the sender by reference, so without a sender a null request goes on to send.
  auto request = sender ? ZVLiveStreamCommandRequestBuilder::liveStreamSetupRequestWithURL(
                              rtmpURL_->absoluteString(), streamResolution_, saveStream_, *sender)
                        : nullptr;
  ZVLiveStreamCommandRequestBuilder::send(std::move(request), sender, std::move(completionBlock));
}
