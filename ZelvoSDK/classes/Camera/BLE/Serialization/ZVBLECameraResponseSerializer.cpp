#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"

namespace {

enum : uint8_t { kStatusSuccess = 0, kStatusError = 1, kStatusInvalidParameter = 2 };

}  // namespace

ZVBLECameraResponsePtr ZVBLECameraResponseSerializer::responseObjectWithData(platform::ByteView data,
                                                                            platform::ErrorPtr* error) const {
  if (data.size() < 2) {
    setError(error, ZVBLEErrors::responseTooShort());
    return nullptr;
  }
  switch (data[1]) {
    case kStatusSuccess:
      setError(error, nullptr);
      return std::make_shared<ZVBLECameraResponse>(platform::Value(platform::Bytes(data.begin() + 2, data.end())), 0,
                                                   data[0], nullptr);
    case kStatusError:
      setError(error, ZVBLEErrors::responseError());
      return nullptr;
    case kStatusInvalidParameter:
      setError(error, ZVBLEErrors::responseInvalidParameter());
      return nullptr;
    default:
      // Neither success nor a known failure: the request must not pass for a success.
      setError(error, ZVBLEErrors::responseUnknownStatus(data[1]));
      return nullptr;
  }
}

const platform::Bytes* ZVBLECameraResponseSerializer::resultBytes(const ZVBLECameraResponsePtr& response) {
  return response ? response->data().bytesPtr() : nullptr;
}
