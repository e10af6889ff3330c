#pragma once
// Payload of a protobuf request: [feature id] [action id] [the serialized message, i.e. all
// parameters' bytes in order]. One caller, one request at a time.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRequestSerializer.h"

class ZVBLECameraProtoBufRequestSerializer final : public ZVBLECameraRequestSerializer {
 public:
  std::optional<platform::Bytes> requestDataBySerializingParameters(const std::vector<platform::Bytes>& parameters,
                                                                    platform::ErrorPtr* error) override;
};
