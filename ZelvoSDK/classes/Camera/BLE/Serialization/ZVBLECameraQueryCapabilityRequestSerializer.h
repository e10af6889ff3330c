#pragma once
// Payload of a status or settings query: [query id] [all parameters' bytes, in order].
// One caller, one request at a time.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRequestSerializer.h"

class ZVBLECameraQueryCapabilityRequestSerializer final : public ZVBLECameraRequestSerializer {
 public:
  std::optional<platform::Bytes> requestDataBySerializingParameters(const std::vector<platform::Bytes>& parameters,
                                                                    platform::ErrorPtr* error) override;
};
