/*
 * Turns the status of a NotifConnectBtc message into the reply's error. The base class decodes the
 * reply first, and one without result bytes is returned as it came.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraConnectBtcResponseSerializer.h"

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/notif_connect_btc.pb.h"

ZVBLECameraResponsePtr ZVBLECameraConnectBtcResponseSerializer::responseObjectWithData(platform::ByteView data,
                                                                                  platform::ErrorPtr* error) const {
  auto response = ZVBLECameraProtoBufResponseSerializer::responseObjectWithData(data, error);
  if (!resultBytes(response)) return response;
  platform::ErrorPtr failure;
  // A parsed message replaces failure with its status's error; finishTyped gets an empty value.
  if (auto message = parseMessage<NotifConnectBtc>(response, &failure)) failure = ZVSDKError::errorWithConnectBTCStatus(message->status());
  return finishTyped(response, platform::Value(), failure, error);
}
