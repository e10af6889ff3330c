#pragma once
// Decodes the camera's settings JSON file, which arrives gzip- or zlib-compressed after the
// reply header. The result bytes are inflated (the header tells the format) up to
// kMaximumInflatedLength, then parsed as JSON.
// - Bytes that do not inflate to the end of their stream, or that would inflate past the cap,
//   fail with SDK error 9 "Invalid JSON data"; the response still carries the compressed bytes.
// - Inflated text that is not JSON fails with SDK error 9 too, in the out-parameter and in the
//   response's error.
// Stateless.

#include <cstddef>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"

class ZVBLECameraSettingsJSONResponseSerializer final : public ZVBLECameraResponseSerializer {
 public:
  // Far above any settings file a camera sends, and low enough that a small reply crafted to
  // inflate without end cannot exhaust memory.
  static constexpr size_t kMaximumInflatedLength = size_t{4} << 20;

  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;
};
