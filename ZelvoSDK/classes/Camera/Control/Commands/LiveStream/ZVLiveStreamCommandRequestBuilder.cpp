/*
 * Builds and sends the BLE protobuf requests that set up a live stream, tear it down or upload its
 * certificate. The three public builders differ in the fields they hand to
 * buildRequestWithURLString, which leaves an absent one out of the message. The finished request
 * goes to send(), which pairs it with the reply serializer of the same form it was built from.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVLiveStreamCommandRequestBuilder.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/vorp_request_set_live_stream_mode.pb.h"

std::shared_ptr<ZVBLECameraMutableRequest> ZVLiveStreamCommandRequestBuilder::liveStreamSetupRequestWithURL(
    const std::string& urlString, std::optional<uint64_t> streamResolution, std::optional<bool> saveStream,
    const ZVBLECommandSender& sender) {
  return buildRequestWithURLString(urlString, streamResolution, saveStream, std::nullopt, sender);
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVLiveStreamCommandRequestBuilder::liveStreamUploadCertificateRequest(
    const std::string& certificate, const ZVBLECommandSender& sender) {
  return buildRequestWithURLString(std::nullopt, std::nullopt, std::nullopt, certificate, sender);
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVLiveStreamCommandRequestBuilder::liveStreamTeardownRequestWithSender(
    const ZVBLECommandSender& sender) {
  // An empty text, not nullopt: teardown sets the url field to nothing, whereas nullopt would skip
  // the field, as the certificate request does.
  return buildRequestWithURLString(std::string(), std::nullopt, std::nullopt, std::nullopt, sender);
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVLiveStreamCommandRequestBuilder::buildRequestWithURLString(
    const std::optional<std::string>& urlString, std::optional<uint64_t> streamResolution,
    std::optional<bool> saveStream, const std::optional<std::string>& certificate, const ZVBLECommandSender& sender) {
  Builder<VORP_RequestSetLiveStreamMode> builder;
  if (urlString) builder->set_url(*urlString);
  if (streamResolution)
    builder->set_window_size(static_cast<VORP_EnumWindowSize>(static_cast<uint32_t>(*streamResolution)));
  // Tests for presence, not truth, so an explicit false is still written to the message.
  if (saveStream) builder->set_encode(*saveStream);
  // Certificates are PEM text, which is ASCII; the bytes go as they are.
  if (certificate) builder->set_cert(*certificate);
  const ZVRequestArguments arguments{.parameters = ZVBLECommandExecutor::messageParameters(builder.result())};
  return ZVBLECommandExecutor::request(kForm, arguments, sender, nullptr);
}

void ZVLiveStreamCommandRequestBuilder::send(std::shared_ptr<ZVBLECameraMutableRequest> request,
                                             const std::shared_ptr<ZVBLECommandSender>& sender,
                                             ZVCommandCompletionBlock completion) {
  // The sender decides the code: without one it is an invalid request, even if the request is null
  // too; a null request with a sender is an invalid parameter.
  if (!sender || !request) {
    ZVCommandResponse::completeWithError(
        completion, ZVSDKError::errorWithCode(sender ? ZVSDKErrorCodeInvalidParameter : ZVSDKErrorCodeInvalidRequest,
                                              "request not built"));
    return;
  }
  sender->sendRequest(std::move(request), ZVBLECommandExecutor::replySerializer(kForm), std::move(completion));
}
