#pragma once
// Payload of a plain command or camera setting: [command id], then each parameter as [length]
// [bytes]. A parameter longer than 255 bytes has no length byte and is refused with SDK error 10.
// One caller, one request at a time.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRequestSerializer.h"

class ZVBLECameraCommandRequestSerializer final : public ZVBLECameraRequestSerializer {
 public:
  static constexpr size_t kMaximumParameterLength = 255;

  std::optional<platform::Bytes> requestDataBySerializingParameters(const std::vector<platform::Bytes>& parameters,
                                                                    platform::ErrorPtr* error) override;
};
