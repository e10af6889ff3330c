#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraCommandRequestSerializer.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"

std::optional<platform::Bytes> ZVBLECameraCommandRequestSerializer::requestDataBySerializingParameters(
    const std::vector<platform::Bytes>& parameters, platform::ErrorPtr* error) {
  platform::Bytes payload{static_cast<uint8_t>(commandId())};
  for (const auto& parameter : parameters) {
    if (parameter.size() > kMaximumParameterLength) {
      if (error) *error = ZVBLEErrors::parameterTooLong(parameter.size(), kMaximumParameterLength);
      return std::nullopt;
    }
    payload.push_back(static_cast<uint8_t>(parameter.size()));
    payload.insert(payload.end(), parameter.begin(), parameter.end());
  }
  return framePayload(std::move(payload), error);
}
