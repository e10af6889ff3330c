/*
 * Builds request streams and cuts them into packets for the camera.
 * mutableRequestWithCameraRequest stores the identifiers, then calls the virtual
 * requestDataBySerializingParameters; an override lays out its payload and returns through
 * framePayload to the base form, which calls encodeData. The identifiers and the last encoded
 * payload are kept as members, so concurrent builds on one serializer would mix them up.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRequestSerializer.h"

#include <algorithm>
#include <cinttypes>

#include "ZelvoSDK/classes/Camera/BLE/BLEPacket.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/ByteReader.h"
#include "platform/foundation/ByteWriter.h"

namespace {

constexpr uint64_t kShortFormLimit = 19;
// The largest 13-bit number, so OR-ing a length into the header never touches the marker bit
// 0x2000.
constexpr uint64_t k13BitFormLimit = 8191;
// A 20-byte packet less its two header bytes; the 16-bit form has three and carries 17.
constexpr size_t k13BitFormCarried = 18;
constexpr size_t k16BitFormCarried = 17;
constexpr uint16_t k13BitFormHeader = 0x2000;
constexpr uint8_t k16BitFormHeader = 0x40;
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
  // Returned before encodeData, which would turn an empty payload into a lone length byte of 0.
  // The stored data and length keep their earlier values.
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
  // The qualified name bypasses virtual dispatch. An unqualified call would enter the subclass
  // override again, which calls framePayload, without end.
  return ZVBLECameraRequestSerializer::requestDataBySerializingParameters(parameters, error);
}

platform::Bytes ZVBLECameraRequestSerializer::encodeData(platform::ByteView payload) {
  data_.assign(payload.begin(), payload.end());
  length_ = payload.size();
  const uint64_t length = payload.size();
  // Guards direct callers, since the length would be cut to 16 bits below. The refused payload has
  // already been stored in data_.
  if (length > kMaximumPayloadLength) return {};

  platform::ByteWriter stream;
  size_t carried;
  if (length <= kShortFormLimit) {
    stream.writeU8(static_cast<uint8_t>(length));
    carried = payload.size();
  } else if (length <= k13BitFormLimit) {
    // A length of 300 is 0x012C and gives the header 21 2C.
    stream.writeU16BE(static_cast<uint16_t>(k13BitFormHeader | length));
    carried = k13BitFormCarried;
  } else {
    // A length of 8192, the first that needs this form, gives the header 40 20 00.
    stream.writeU8(k16BitFormHeader).writeU16BE(static_cast<uint16_t>(length));
    carried = k16BitFormCarried;
  }
  // Rounds up to count the one-byte continuation headers. For 100 bytes, 18 go in the first packet
  // and 82 remain: (82 + 18) / 19 is 5 more packets, for a stream of 2 + 100 + 5 = 107 bytes.
  const size_t continuations = (payload.size() - carried + kBLEPacketSize - 2) / (kBLEPacketSize - 1);
  stream.reserve(stream.size() + payload.size() + continuations);
  platform::ByteReader rest(payload);
  // The read always yields a value: the short form carries the whole payload, and the longer forms
  // start at 20 and 8192 bytes, above what their first packet carries.
  stream.writeBytes(*rest.readBytes(carried));
  while (!rest.atEnd()) {
    stream.writeU8(kContinuationHeader).writeBytes(*rest.readBytes(std::min(kBLEPacketSize - 1, rest.remaining())));
  }
  return stream.take();
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVBLECameraRequestSerializer::mutableRequestWithCameraRequest(
    const ZVBLECameraRequest& target, uint64_t featureId, uint64_t commandId, uint64_t responseId,
    const std::vector<platform::Bytes>& parameters, platform::ErrorPtr* error) {
  // The identifiers must be stored before serializing, because the overrides read them to build
  // the payload.
  featureId_ = featureId;
  commandId_ = commandId;
  platform::ErrorPtr failure;
  auto stream = requestDataBySerializingParameters(parameters, &failure);
  if (!stream || failure) {
    // Ensures a reason exists, as the log call below dereferences it.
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
