/*
 * Wraps the received bytes in a response without looking at them. Feature and identifier are both
 * 0, empty input gives empty data, and the caller's error variable is left untouched because this
 * decoder never fails.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRawDataResponseSerializer.h"

ZVBLECameraResponsePtr ZVBLECameraRawDataResponseSerializer::responseObjectWithData(platform::ByteView data,
                                                                                   platform::ErrorPtr*) const {
  return std::make_shared<ZVBLECameraResponse>(platform::Value(platform::Bytes(data.begin(), data.end())), 0, 0,
                                               nullptr);
}
