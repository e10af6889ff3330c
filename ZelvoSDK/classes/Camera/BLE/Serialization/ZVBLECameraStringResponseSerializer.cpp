#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraStringResponseSerializer.h"

#include "ZelvoSDK/classes/Utilities/ZVDataParser.h"

ZVBLECameraResponsePtr ZVBLECameraStringResponseSerializer::responseObjectWithData(platform::ByteView data,
                                                                                  platform::ErrorPtr* error) const {
  if (data.empty()) return nullptr;
  setError(error, nullptr);
  ZVDataParser parser(platform::Bytes(data.begin(), data.end()));
  platform::Value text;
  if (auto string = parser.extractString(data.size())) text = platform::Value(std::move(*string));
  return std::make_shared<ZVBLECameraResponse>(std::move(text), 0, 0, nullptr);
}
