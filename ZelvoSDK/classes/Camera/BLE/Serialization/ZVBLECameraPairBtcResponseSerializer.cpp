/*
 * Reduces a pairing notification to success or an SDK error, using the base class to split the
 * identifiers and finishTyped to report the outcome.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraPairBtcResponseSerializer.h"

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/notif_pair_btc.pb.h"

ZVBLECameraResponsePtr ZVBLECameraPairBtcResponseSerializer::responseObjectWithData(platform::ByteView data,
                                                                                  platform::ErrorPtr* error) const {
  auto response = ZVBLECameraProtoBufResponseSerializer::responseObjectWithData(data, error);
  if (!resultBytes(response)) return response;
  platform::ErrorPtr failure;
  // The status is mapped only after a successful parse; otherwise `failure` keeps the parse error
  // that parseMessage stored.
  if (auto message = parseMessage<NotifPairBtc>(response, &failure)) failure = ZVSDKError::errorWithPairBTCStatus(message->status());
  return finishTyped(response, platform::Value(), failure, error);
}
