#pragma once
// The framing of every request payload, and the factory that turns a camera request into a
// ZVBLECameraMutableRequest. The subclasses lay out the command, query and protobuf payloads
// and hand them here. A serializer holds the identifiers of the request being built: one caller
// makes a new one for each request.
//
// Wire form of a payload of L bytes: a first packet with header [L] (L ≤ 19), [0x20 | L >> 8,
// L & 0xFF] (L ≤ 8191, 18 payload bytes) or [0x40, L >> 8, L & 0xFF] (L ≤ 65535, 17 payload
// bytes), then continuation packets [0x80] + up to 19 bytes. Every packet but the last is 20
// bytes long.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLERequestSerializer.h"

class ZVBLECameraRequest;
class ZVBLECameraMutableRequest;

class ZVBLECameraRequestSerializer : public ZVBLERequestSerializer {
 public:
  // The longest payload a first packet can announce.
  static constexpr uint64_t kMaximumPayloadLength = 65535;

  ~ZVBLECameraRequestSerializer() override = default;

  uint64_t featureId() const { return featureId_; }
  void setFeatureId(uint64_t featureId) { featureId_ = featureId; }
  uint64_t commandId() const { return commandId_; }
  void setCommandId(uint64_t commandId) { commandId_ = commandId; }
  // The payload last encoded and its length.
  const platform::Bytes& data() const { return data_; }
  uint64_t length() const { return length_; }

  // The parameters concatenated and framed. No parameter bytes give an empty, unframed stream;
  // more than kMaximumPayloadLength bytes give none and SDK error 10.
  std::optional<platform::Bytes> requestDataBySerializingParameters(const std::vector<platform::Bytes>& parameters,
                                                                    platform::ErrorPtr* error) override;

  // The framed stream of one payload; empty for a payload that no first packet can announce.
  platform::Bytes encodeData(platform::ByteView payload);

  // Sets the identifiers, builds the stream and addresses it like `target`. None, logged and
  // with the reason in `error` when given, when the parameters have no wire form.
  std::shared_ptr<ZVBLECameraMutableRequest> mutableRequestWithCameraRequest(const ZVBLECameraRequest& target,
                                                                             uint64_t featureId, uint64_t commandId,
                                                                             uint64_t responseId,
                                                                             const std::vector<platform::Bytes>& parameters,
                                                                             platform::ErrorPtr* error = nullptr);

 protected:
  // Appends every parameter's bytes, in order.
  static void appendParameters(platform::Bytes& payload, const std::vector<platform::Bytes>& parameters);
  // The subclasses' last step: frames their payload through the base form.
  std::optional<platform::Bytes> framePayload(platform::Bytes payload, platform::ErrorPtr* error);

 private:
  uint64_t featureId_ = 0;
  uint64_t commandId_ = 0;
  platform::Bytes data_;
  uint64_t length_ = 0;
};
