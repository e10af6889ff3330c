#pragma once
// Decodes the settings JSON version: after the reply header, [length L] [L bytes of UTF-8]. The
// text is the data; a reply without the length or the whole text, or whose text is not UTF-8,
// fails with SDK error 9 and no response. Stateless.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"

class ZVBLECameraSettingsJSONVersionResponseSerializer final : public ZVBLECameraResponseSerializer {
 public:
  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;
};
