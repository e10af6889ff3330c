#pragma once
// Bluetooth-classic pairing notifications: no data; the pairing status mapped to an SDK error (none for success).
// Bytes that are no NotifPairBtc fail with SDK error 9 "Invalid protobuf". Every error found also fails
// the request through the out-parameter. Stateless.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"

class ZVBLECameraPairBtcResponseSerializer final : public ZVBLECameraProtoBufResponseSerializer {
 public:
  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;
};
