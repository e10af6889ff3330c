/*
 * Puts the feature and command identifiers, one byte each, before the message and has the base
 * class frame the result.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufRequestSerializer.h"

std::optional<platform::Bytes> ZVBLECameraProtoBufRequestSerializer::requestDataBySerializingParameters(
    const std::vector<platform::Bytes>& parameters, platform::ErrorPtr* error) {
  // Both identifiers must be set beforehand, as mutableRequestWithCameraRequest does. Feature 2
  // and command 5 without parameters give the framed stream 02 02 05.
  platform::Bytes payload{static_cast<uint8_t>(featureId()), static_cast<uint8_t>(commandId())};
  appendParameters(payload, parameters);
  return framePayload(std::move(payload), error);
}
