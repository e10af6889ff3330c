#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRequestSerializer.h"

#include <algorithm>
#include <cinttypes>

#include "ZelvoSDK/classes/Camera/BLE/BLEPacket.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

namespace {

constexpr uint64_t kShortFormLimit = 19;
constexpr uint64_t k13BitFormLimit = 8191;
constexpr size_t k13BitFormCarried = 18;
constexpr size_t k16BitFormCarried = 17;
constexpr uint8_t kContinuationHeader = 0x80;

uint64_t totalLength(const std::vector<platform::Bytes>& parameters) {
  uint64_t total = 0;
  for (const auto& parameter : parameters) total += parameter.size();
  return total;
}

}  // namespace

std::optional<platform::Bytes> ZVBLECameraRequestSerializer::requestDataBySerializingParameters(
    const std::vector<platform::Bytes>& parameters, platform::ErrorPtr* error) {
  platform::Bytes payload;
  appendParameters(payload, parameters);
  if (payload.empty()) return payload;
  if (payload.size() > kMaximumPayloadLength) {
    // No first packet can announce it; a truncated request must never reach the camera.
    if (error) *error = ZVBLEErrors::parameterTooLong(payload.size(), kMaximumPayloadLength);
    return std::nullopt;
  }
  return encodeData(payload);
}

void ZVBLECameraRequestSerializer::appendParameters(platform::Bytes& payload,
                                                   const std::vector<platform::Bytes>& parameters) {
  payload.reserve(payload.size() + totalLength(parameters));
  for (const auto& parameter : parameters) payload.insert(payload.end(), parameter.begin(), parameter.end());
}

std::optional<platform::Bytes> ZVBLECameraRequestSerializer::framePayload(platform::Bytes payload,
                                                                         platform::ErrorPtr* error) {
  std::vector<platform::Bytes> parameters;
  parameters.push_back(std::move(payload));
  return ZVBLECameraRequestSerializer::requestDataBySerializingParameters(parameters, error);
}

platform::Bytes ZVBLECameraRequestSerializer::encodeData(platform::ByteView payload) {
  data_.assign(payload.begin(), payload.end());
  length_ = payload.size();
  platform::Bytes stream;
  const uint64_t length = payload.size();
  if (length > kMaximumPayloadLength) return stream;

  size_t carried;
  if (length <= kShortFormLimit) {
    stream.push_back(static_cast<uint8_t>(length));
    carried = payload.size();
  } else if (length <= k13BitFormLimit) {
    stream.push_back(static_cast<uint8_t>(0x20 | (length >> 8)));
    stream.push_back(static_cast<uint8_t>(length & 0xFF));
    carried = k13BitFormCarried;
  } else {
    stream.push_back(0x40);
    stream.push_back(static_cast<uint8_t>(length >> 8));
    stream.push_back(static_cast<uint8_t>(length & 0xFF));
    carried = k16BitFormCarried;
  }
  const size_t continuations = (payload.size() - carried + kBLEPacketSize - 2) / (kBLEPacketSize - 1);
  stream.reserve(stream.size() + payload.size() + continuations);
  stream.insert(stream.end(), payload.begin(), payload.begin() + carried);
  for (size_t offset = carried; offset < payload.size();) {
    const size_t count = std::min(kBLEPacketSize - 1, payload.size() - offset);
    stream.push_back(kContinuationHeader);
    stream.insert(stream.end(), payload.begin() + offset, payload.begin() + offset + count);
    offset += count;
  }
  return stream;
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVBLECameraRequestSerializer::mutableRequestWithCameraRequest(
    const ZVBLECameraRequest& target, uint64_t featureId, uint64_t commandId, uint64_t responseId,
    const std::vector<platform::Bytes>& parameters, platform::ErrorPtr* error) {
  featureId_ = featureId;
  commandId_ = commandId;
  platform::ErrorPtr failure;
  auto stream = requestDataBySerializingParameters(parameters, &failure);
  if (!stream || failure) {
    if (!failure) failure = ZVBLEErrors::invalidRequest();
    // Lengths only: parameters may be passwords or pairing codes.
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Seserializer, ZVSDKLogLevelError,
          "error serializing the request. featureId: %" PRIu64 ", commandId: %" PRIu64
          ", parameters: %zu (%" PRIu64 " bytes), error: %s",
          featureId, commandId, parameters.size(), totalLength(parameters), failure->description().c_str());
    if (error) *error = failure;
    return nullptr;
  }
  return std::make_shared<ZVBLECameraMutableRequest>(target, featureId, commandId, responseId, std::move(*stream));
}
