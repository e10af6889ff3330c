/*
 * Puts the one-byte query identifier before the parameters and has the base class frame it:
 * command 5 with parameters 1 and 2 becomes 03 05 01 02.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraQueryCapabilityRequestSerializer.h"

std::optional<platform::Bytes> ZVBLECameraQueryCapabilityRequestSerializer::requestDataBySerializingParameters(
    const std::vector<platform::Bytes>& parameters, platform::ErrorPtr* error) {
  platform::Bytes payload{static_cast<uint8_t>(commandId())};
  appendParameters(payload, parameters);
  return framePayload(std::move(payload), error);
}
