#pragma once
// Live-stream status replies and notifications: the fields the message has become entries of a
// status dictionary under the live-stream custom status keys, with the camera's state and error
// numbers mapped to the SDK's. Bytes that are no message fail with SDK error 9 "Invalid
// protobuf", which also fails the request. Stateless.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"

class ZVBLECameraLiveStreamStatusResponseSerializer final : public ZVBLECameraProtoBufResponseSerializer {
 public:
  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;

  // The SDK's live-stream state (1 to 6) for a VORP_EnumLiveStreamStatus value; 0 for others.
  static uint64_t sdkStatusForCameraStatus(int64_t status);
  // The SDK's live-stream error code for a VORP_EnumLiveStreamError value; 0 for none and others.
  static uint64_t sdkErrorForCameraError(int64_t error);
};
