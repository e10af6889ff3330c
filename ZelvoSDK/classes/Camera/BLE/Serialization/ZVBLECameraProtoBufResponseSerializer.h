#pragma once
// Decodes a protobuf reply or notification: [feature id] [response id] [message bytes]. The
// response's data is the message bytes; under 2 bytes fail with SDK error 9. The base of the
// typed protobuf serializers, which parse the message bytes further. Stateless.

#include <memory>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"

class ZVBLECameraProtoBufResponseSerializer : public ZVBLECameraResponseSerializer {
 public:
  ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const override;

 protected:
  // The message bytes of a response this class decoded, parsed as M: null, with SDK error 9
  // "Invalid protobuf" in `parseError`, when they are no M.
  template <class M>
  static std::shared_ptr<const M> parseMessage(const ZVBLECameraResponsePtr& response, platform::ErrorPtr* parseError) {
    const platform::Bytes* bytes = resultBytes(response);
    if (!bytes) return nullptr;
    return ZVProtoBuf::safeParseFromData<M>(*bytes, parseError);
  }

  // A copy of `response` with `data` and `failure` as its data and error; the failure also fails
  // the request through the out-parameter.
  static ZVBLECameraResponsePtr finishTyped(const ZVBLECameraResponsePtr& response, platform::Value data,
                                            platform::ErrorPtr failure, platform::ErrorPtr* error);
};
