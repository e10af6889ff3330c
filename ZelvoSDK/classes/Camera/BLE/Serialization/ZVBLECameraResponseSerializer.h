#pragma once
// Decodes a reply of the command, setting and query characteristics: [response id] [status]
// [result bytes]. Status 0 gives a response whose data is the result bytes; 1 (error), 2 (invalid
// parameter), any other status and a reply under 2 bytes fail with an SDK error in the
// out-parameter and no response. The base of the other reply serializers, which decode the
// result bytes further. Stateless.

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLEResponseSerializer.h"

class ZVBLECameraResponseSerializer : public ZVBLEResponseSerializer {
 public:
  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;

 protected:
  // The result bytes of a response this class decoded; null for any other response.
  static const platform::Bytes* resultBytes(const ZVBLECameraResponsePtr& response);
};
