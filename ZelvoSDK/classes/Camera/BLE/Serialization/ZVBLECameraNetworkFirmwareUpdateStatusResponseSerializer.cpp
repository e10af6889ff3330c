/*
 * Builds a firmware update status object from an update notification. The base class splits off
 * the identifiers, the message is parsed, and the resulting object replaces the raw bytes in a
 * copy of the response. A message with nothing to report returns null rather than a response
 * carrying an error.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkFirmwareUpdateStatus.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/vorp_notify_otastatus.pb.h"

ZVBLECameraResponsePtr ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer::responseObjectWithData(
    platform::ByteView data, platform::ErrorPtr* error) const {
  auto response = ZVBLECameraProtoBufResponseSerializer::responseObjectWithData(data, error);
  if (!resultBytes(response)) return response;
  // Bytes that do not parse count as a message without fields.
  auto message = parseMessage<VORP_NotifyOTAStatus>(response, nullptr);
  // Empty message bytes are a valid protobuf message without fields, so a successful parse alone
  // does not prove there is a status. The null test must come first because the other tests
  // dereference the message.
  if (!message || (!message->has_ota_percentage() && !message->has_ota_state() && !message->has_ota_error())) {
    setError(error, ZVBLEErrors::invalidProtobuf());
    return nullptr;
  }
  // An update error travels inside the status object and not as the response's error, so a
  // notification about a failed update is still decoded successfully.
  auto status = std::make_shared<ZVNetworkFirmwareUpdateStatus>(
      message->has_ota_percentage() ? std::optional<int64_t>(message->ota_percentage()) : std::nullopt,
      message->has_ota_state() ? std::optional<int64_t>(message->ota_state()) : std::nullopt,
      message->has_ota_error() ? ZVSDKError::errorWithOTAErrorCode(message->ota_error()) : nullptr);
  auto decoded = response->mutableCopy();
  decoded->setData(platform::Value::object(std::move(status)));
  return decoded;
}
