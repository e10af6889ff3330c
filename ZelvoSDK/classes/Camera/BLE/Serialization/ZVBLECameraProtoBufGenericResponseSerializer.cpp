/*
 * Translates a generic result message into an SDK error, or into none, on top of the base class's
 * identifier split.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufGenericResponseSerializer.h"

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/response_generic.pb.h"

ZVBLECameraResponsePtr ZVBLECameraProtoBufGenericResponseSerializer::responseObjectWithData(
    platform::ByteView data, platform::ErrorPtr* error) const {
  auto response = ZVBLECameraProtoBufResponseSerializer::responseObjectWithData(data, error);
  if (!resultBytes(response)) return response;
  platform::ErrorPtr failure;
  auto message = parseMessage<ResponseGeneric>(response, &failure);
  if (message) failure = ZVSDKError::errorWithProtoBufGenericResult(message->result());
  // The message is attached only beside a failure, so callers can inspect the details of a refused
  // request; on success, data is null.
  return finishTyped(response, failure ? platform::Value::object(message) : platform::Value(), failure, error);
}
