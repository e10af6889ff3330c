#pragma once
// Over-the-air update status notifications: the message's percentage, state and error become a
// ZVNetworkFirmwareUpdateStatus (absent fields stay absent). Bytes that are no message, or a
// message with none of the three fields, fail with SDK error 9 "Invalid protobuf". Stateless.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"

class ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer final : public ZVBLECameraProtoBufResponseSerializer {
 public:
  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;
};
