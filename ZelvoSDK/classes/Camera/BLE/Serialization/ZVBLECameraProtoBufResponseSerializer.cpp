/*
 * Splits a protobuf answer into its two identifier bytes and the message bytes, and gives derived
 * serializers a common way to finish. They call responseObjectWithData first, parse the bytes it
 * stored, then pass their result to finishTyped.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"
#include "platform/foundation/ByteReader.h"

ZVBLECameraResponsePtr ZVBLECameraProtoBufResponseSerializer::responseObjectWithData(platform::ByteView data,
                                                                                    platform::ErrorPtr* error) const {
  platform::ByteReader reader(data);
  const auto feature = reader.readU8();
  const auto identifier = reader.readU8();
  // Testing the second byte covers both, since it cannot be read when the first is missing.
  // Exactly two bytes are accepted and give an empty message.
  if (!identifier) {
    setError(error, ZVBLEErrors::responseTooShort());
    return nullptr;
  }
  // Clears an error left from earlier use of the same variable.
  setError(error, nullptr);
  const platform::ByteView message = reader.rest();
  return std::make_shared<ZVBLECameraResponse>(platform::Value(platform::Bytes(message.begin(), message.end())), *feature,
                                               *identifier, nullptr);
}

ZVBLECameraResponsePtr ZVBLECameraProtoBufResponseSerializer::finishTyped(const ZVBLECameraResponsePtr& response,
                                                                         platform::Value data,
                                                                         platform::ErrorPtr failure,
                                                                         platform::ErrorPtr* error) {
  auto typed = response->mutableCopy();
  // Setters are used because the constructor drops data given together with an error, while a
  // failure may keep its message here.
  typed->setData(std::move(data));
  typed->setError(failure);
  // This must come last: moving `failure` earlier would leave the response without its error.
  setError(error, std::move(failure));
  return typed;
}
