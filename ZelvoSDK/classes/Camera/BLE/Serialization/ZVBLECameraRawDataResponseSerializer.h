#pragma once
// Hands the answer's bytes on as they came, without identifiers. Stateless.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"

class ZVBLECameraRawDataResponseSerializer final : public ZVBLECameraResponseSerializer {
 public:
  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;
};
