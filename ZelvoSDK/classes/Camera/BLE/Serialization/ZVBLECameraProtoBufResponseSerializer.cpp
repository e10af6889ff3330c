#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"

ZVBLECameraResponsePtr ZVBLECameraProtoBufResponseSerializer::responseObjectWithData(platform::ByteView data,
                                                                                    platform::ErrorPtr* error) const {
  if (data.size() < 2) {
    setError(error, ZVBLEErrors::responseTooShort());
    return nullptr;
  }
  setError(error, nullptr);
  return std::make_shared<ZVBLECameraResponse>(platform::Value(platform::Bytes(data.begin() + 2, data.end())), data[0],
                                               data[1], nullptr);
}

ZVBLECameraResponsePtr ZVBLECameraProtoBufResponseSerializer::finishTyped(const ZVBLECameraResponsePtr& response,
                                                                         platform::Value data,
                                                                         platform::ErrorPtr failure,
                                                                         platform::ErrorPtr* error) {
  auto typed = response->mutableCopy();
  typed->setData(std::move(data));
  typed->setError(failure);
  setError(error, std::move(failure));
  return typed;
}
