#pragma once
// Decodes a protobuf reply or notification: [feature id] [response id] [message bytes]. The
// response's data is the message bytes; under 2 bytes fail with SDK error 9. The base of the
// typed protobuf serializers, which parse the message bytes further. Stateless.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"

class ZVBLECameraProtoBufResponseSerializer : public ZVBLECameraResponseSerializer {
 public:
  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;
};
