#pragma once
// Decodes the camera info reply: after the reply header, eleven fields of [length L] [L bytes]
// (model number, model name, a skipped name, firmware version, serial number, access-point SSID
// and MAC, default-credentials flag, lens count, update-required flag, required networks). The
// data is {"info": the field dictionary}, the shape the camera description reads. Reading stops at
// the first field whose value runs past the end; fields up to there are kept. Stateless.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"

class ZVBLECameraInfoResponseSerializer final : public ZVBLECameraResponseSerializer {
 public:
  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;
};
