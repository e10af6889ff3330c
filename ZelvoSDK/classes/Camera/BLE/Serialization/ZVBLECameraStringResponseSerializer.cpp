/*
 * Turns a whole characteristic value into text without the base decoding, since such a value has
 * no identifier or status byte.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraStringResponseSerializer.h"

#include "platform/foundation/UTF8.h"

ZVBLECameraResponsePtr ZVBLECameraStringResponseSerializer::responseObjectWithData(platform::ByteView data,
                                                                                  platform::ErrorPtr* error) const {
  // Returns before setError, so the caller's out-parameter keeps what it held.
  if (data.empty()) return nullptr;
  setError(error, nullptr);
  platform::Value text;
  if (platform::isValidUTF8(data)) text = platform::Value(platform::stringFromBytes(data));
  return std::make_shared<ZVBLECameraResponse>(std::move(text), 0, 0, nullptr);
}
