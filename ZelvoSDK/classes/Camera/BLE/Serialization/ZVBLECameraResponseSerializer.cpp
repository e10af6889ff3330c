/*
 * Splits a camera reply into an identifier byte, a status byte and the remaining result bytes, and
 * turns the status into either a response or an SDK error. Derived serializers run this decoding
 * first, then take the payload through resultBytes and decode it further.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"
#include "platform/foundation/ByteReader.h"

namespace {

enum : uint8_t { kStatusSuccess = 0, kStatusError = 1, kStatusInvalidParameter = 2 };

}  // namespace

ZVBLECameraResponsePtr ZVBLECameraResponseSerializer::responseObjectWithData(platform::ByteView data,
                                                                            platform::ErrorPtr* error) const {
  platform::ByteReader reader(data);
  const auto identifier = reader.readU8();
  const auto status = reader.readU8();
  // A one-byte reply yields an identifier but no status, so this single test also covers a missing
  // identifier before it is dereferenced below.
  if (!status) {
    setError(error, ZVBLEErrors::responseTooShort());
    return nullptr;
  }
  switch (*status) {
    case kStatusSuccess: {
      setError(error, nullptr);
      // The reply 05 00 AA BB gives identifier 5 and data AA BB; 05 00 alone still succeeds, with
      // empty data.
      const platform::ByteView result = reader.rest();
      return std::make_shared<ZVBLECameraResponse>(platform::Value(platform::Bytes(result.begin(), result.end())), 0,
                                                   *identifier, nullptr);
    }
    case kStatusError:
      setError(error, ZVBLEErrors::responseError());
      return nullptr;
    case kStatusInvalidParameter:
      setError(error, ZVBLEErrors::responseInvalidParameter());
      return nullptr;
    default:
      // Neither success nor a known failure: the request must not pass for a success.
      setError(error, ZVBLEErrors::responseUnknownStatus(*status));
      return nullptr;
  }
}

// A failed decode arrives as a null response and leaves as null, so derived classes need one test
// for both cases.
const platform::Bytes* ZVBLECameraResponseSerializer::resultBytes(const ZVBLECameraResponsePtr& response) {
  return response ? response->data().bytesPtr() : nullptr;
}
