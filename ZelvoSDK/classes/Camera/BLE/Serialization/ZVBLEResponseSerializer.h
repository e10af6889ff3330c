#pragma once
// Turns one reassembled answer into a ZVBLECameraResponse. A serializer holds no state, so one
// instance may serve many answers, one at a time.
//
// The caller passes an empty error out-parameter. A set out-parameter means the request failed;
// a response may come with it (the settings JSON keeps the compressed bytes, for instance).

#include <memory>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponse.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

class ZVBLEResponseSerializer {
 public:
  virtual ~ZVBLEResponseSerializer() = default;

  virtual ZVBLECameraResponsePtr responseObjectWithData(platform::ByteView data, platform::ErrorPtr* error) const = 0;

 protected:
  static void setError(platform::ErrorPtr* out, platform::ErrorPtr error) {
    if (out) *out = std::move(error);
  }
};

using ZVBLEResponseSerializerPtr = std::shared_ptr<const ZVBLEResponseSerializer>;
