#pragma once
// A request that writes a framed payload and waits for an answer: the addressing of
// ZVBLECameraRequest plus the feature, command and response identifiers and the framed stream.
// Built by a request serializer; immutable once handed out, so any thread may read it.

#include <cstdint>
#include <memory>
#include <string>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraRequest.h"
#include "platform/foundation/Bytes.h"

class ZVBLECameraMutableRequest final : public ZVBLECameraRequest {
 public:
  ZVBLECameraMutableRequest(const ZVBLECameraRequest& target, uint64_t featureId, uint64_t commandId,
                            uint64_t responseId, platform::Bytes data);

  // Each travels as one byte.
  uint64_t featureId() const { return featureId_; }
  uint64_t commandId() const { return commandId_; }
  uint64_t responseId() const { return responseId_; }
  // The framed stream, headers included.
  const platform::Bytes& data() const { return data_; }

  // Identifiers and the stream's length; the payload itself is never shown, as it may hold
  // Wi-Fi passwords or pairing codes.
  std::string description() const override;

 private:
  uint64_t featureId_;
  uint64_t commandId_;
  uint64_t responseId_;
  platform::Bytes data_;
};
