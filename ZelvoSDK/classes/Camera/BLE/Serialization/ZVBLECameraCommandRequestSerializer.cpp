/*
 * Writes the command id and the length-prefixed parameters into one buffer, then hands it to
 * framePayload, whose result and error go straight to the caller.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraCommandRequestSerializer.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"
#include "platform/foundation/ByteWriter.h"

std::optional<platform::Bytes> ZVBLECameraCommandRequestSerializer::requestDataBySerializingParameters(
    const std::vector<platform::Bytes>& parameters, platform::ErrorPtr* error) {
  platform::ByteWriter payload;
  payload.writeU8(static_cast<uint8_t>(commandId()));
  for (const auto& parameter : parameters) {
    // Must precede the cast below, which would turn a length of 256 into 0.
    if (parameter.size() > kMaximumParameterLength) {
      if (error) *error = ZVBLEErrors::parameterTooLong(parameter.size(), kMaximumParameterLength);
      return std::nullopt;
    }
    payload.writeU8(static_cast<uint8_t>(parameter.size())).writeBytes(parameter);
  }
  return framePayload(payload.take(), error);
}
