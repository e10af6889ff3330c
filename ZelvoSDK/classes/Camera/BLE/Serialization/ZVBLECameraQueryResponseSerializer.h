#pragma once
// Decodes a status or settings snapshot: after the reply header, entries [id] [length L] [L
// bytes], each stored under its id as a decimal string ("2", "40"). A value is one big-endian
// unsigned number, except entry 40 of a status reply (response id with both low bits set), which
// is UTF-8 text. Reading stops at the first entry whose value runs past the end, so its value
// bytes are never taken for entries. Stateless.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"

class ZVBLECameraQueryResponseSerializer final : public ZVBLECameraResponseSerializer {
 public:
  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;
};
