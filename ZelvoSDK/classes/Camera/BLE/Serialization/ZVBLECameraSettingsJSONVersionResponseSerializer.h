#pragma once
// Decodes the settings JSON version: after the reply header, [length L] [L bytes of UTF-8]. The
// text is the data when it can be read; otherwise the result bytes stay. Stateless.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"

class ZVBLECameraSettingsJSONVersionResponseSerializer final : public ZVBLECameraResponseSerializer {
 public:
  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;
};
