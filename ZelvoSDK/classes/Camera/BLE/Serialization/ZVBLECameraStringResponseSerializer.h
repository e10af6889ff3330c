#pragma once
// Decodes a characteristic read as UTF-8 text: no bytes give no response; bytes that are not
// UTF-8 give a response without data. Stateless.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"

class ZVBLECameraStringResponseSerializer final : public ZVBLECameraResponseSerializer {
 public:
  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;
};
