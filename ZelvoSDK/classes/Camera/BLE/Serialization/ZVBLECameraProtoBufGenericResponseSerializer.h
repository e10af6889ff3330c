#pragma once
// Replies that carry only a generic result: no data on success; a failure result keeps the parsed message as data beside the mapped SDK error.
// Bytes that are no ResponseGeneric fail with SDK error 9 "Invalid protobuf". Every error found also fails
// the request through the out-parameter. Stateless.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"

class ZVBLECameraProtoBufGenericResponseSerializer final : public ZVBLECameraProtoBufResponseSerializer {
 public:
  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;
};
