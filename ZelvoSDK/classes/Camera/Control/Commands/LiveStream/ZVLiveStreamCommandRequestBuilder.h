#pragma once
// The BLE requests of the camera's own RTMP live stream: set-up, certificate upload and
// tear-down are one protobuf message (set live-stream mode, command 0xF1/0x79, answered under
// 0xF9) with different fields present. A field is present exactly when its value is given, the
// empty URL included. Stateless; any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"

class ZVBLECommandSender;

class ZVLiveStreamCommandRequestBuilder {
 public:
  ZVLiveStreamCommandRequestBuilder() = delete;

  // How the requests travel; their generic result is the answer.
  static constexpr ZVBLEForm kForm =
      ZVBLEForm::protoBuf(ZVBLEChannel::Command, ZVProtoBufIdentifiers::kCommandFeatureId, 0x79);

  // url, window size and save flag.
  static std::shared_ptr<ZVBLECameraMutableRequest> liveStreamSetupRequestWithURL(
      const std::string& urlString, std::optional<uint64_t> streamResolution, std::optional<bool> saveStream,
      const ZVBLECommandSender& sender);
  // The certificate's text alone.
  static std::shared_ptr<ZVBLECameraMutableRequest> liveStreamUploadCertificateRequest(
      const std::string& certificate, const ZVBLECommandSender& sender);
  // The empty URL alone.
  static std::shared_ptr<ZVBLECameraMutableRequest> liveStreamTeardownRequestWithSender(
      const ZVBLECommandSender& sender);

  static std::shared_ptr<ZVBLECameraMutableRequest> buildRequestWithURLString(
      const std::optional<std::string>& urlString, std::optional<uint64_t> streamResolution,
      std::optional<bool> saveStream, const std::optional<std::string>& certificate, const ZVBLECommandSender& sender);

  // Sends one of these requests; the completion, when given, gets the sender's response.
  static void send(std::shared_ptr<ZVBLECameraMutableRequest> request,
                   const std::shared_ptr<ZVBLECommandSender>& sender, ZVCommandCompletionBlock completion);
};
