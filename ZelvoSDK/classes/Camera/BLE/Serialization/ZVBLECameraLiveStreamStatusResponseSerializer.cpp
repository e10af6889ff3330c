/*
 * Turns a live-stream status message into a dictionary holding the SDK's own numbers. The base
 * class strips the two identifier bytes, parseMessage reads the rest, and the two static mappings
 * translate state and error before finishTyped builds the response. Each field is copied only when
 * the message carries it, so a partial notification gives a partial dictionary.
 */
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraLiveStreamStatusResponseSerializer.h"

#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/proto/vorp_notify_live_stream_status.pb.h"

using platform::Value;

// Idle through streaming become 1 to 4, both stay-on endings 5 and reconnecting 6. The enumerators
// are mapped one by one, so a change in the camera's numbering does not leak into the SDK's
// values.
uint64_t ZVBLECameraLiveStreamStatusResponseSerializer::sdkStatusForCameraStatus(int64_t status) {
  switch (status) {
    case VORP_EnumLiveStreamStatusVorpLiveStreamStateIdle: return 1;
    case VORP_EnumLiveStreamStatusVorpLiveStreamStateConfig: return 2;
    case VORP_EnumLiveStreamStatusVorpLiveStreamStateReady: return 3;
    case VORP_EnumLiveStreamStatusVorpLiveStreamStateStreaming: return 4;
    // Complete and failed, both staying on, are one state for the SDK.
    case VORP_EnumLiveStreamStatusVorpLiveStreamStateCompleteStayOn: return 5;
    case VORP_EnumLiveStreamStatusVorpLiveStreamStateFailedStayOn: return 5;
    case VORP_EnumLiveStreamStatusVorpLiveStreamStateReconnecting: return 6;
    // A state the SDK does not know still yields an entry with value 0, which differs from the
    // missing entry left by an absent field.
    default: return 0;
  }
}

// Several camera errors share one SDK code and the codes do not follow the order of the cases, so
// the result cannot be mapped back to a single camera error.
uint64_t ZVBLECameraLiveStreamStatusResponseSerializer::sdkErrorForCameraError(int64_t error) {
  switch (error) {
    case VORP_EnumLiveStreamErrorVorpLiveStreamErrorNetwork: return 1;
    case VORP_EnumLiveStreamErrorVorpLiveStreamErrorCreatestream: return 2;
    case VORP_EnumLiveStreamErrorVorpLiveStreamErrorOutofmemory: return 4;
    // An input-stream failure is reported under the same code, 4, as running out of memory.
    case VORP_EnumLiveStreamErrorVorpLiveStreamErrorInputstream: return 4;
    case VORP_EnumLiveStreamErrorVorpLiveStreamErrorInternet: return 3;
    case VORP_EnumLiveStreamErrorVorpLiveStreamErrorOsnetwork: return 5;
    case VORP_EnumLiveStreamErrorVorpLiveStreamErrorSelectednetworktimeout: return 6;
    case VORP_EnumLiveStreamErrorVorpLiveStreamErrorSslHandshake: return 10;
    case VORP_EnumLiveStreamErrorVorpLiveStreamErrorCameraBlocked: return 11;
    case VORP_EnumLiveStreamErrorVorpLiveStreamErrorUnknown: return 9;
    case VORP_EnumLiveStreamErrorVorpLiveStreamErrorSdCardFull: return 7;
    case VORP_EnumLiveStreamErrorVorpLiveStreamErrorSdCardRemoved: return 8;
    // Unknown codes also become 0, so a caller reading 0 cannot tell "no error" from an error this
    // mapping does not list.
    default: return 0;
  }
}

ZVBLECameraResponsePtr ZVBLECameraLiveStreamStatusResponseSerializer::responseObjectWithData(
    platform::ByteView data, platform::ErrorPtr* error) const {
  auto response = ZVBLECameraProtoBufResponseSerializer::responseObjectWithData(data, error);
  // Without message bytes there is nothing to parse, and the base class has already set the error
  // for input that is too short.
  if (!resultBytes(response)) return response;
  platform::ErrorPtr failure;
  auto message = parseMessage<VORP_NotifyLiveStreamStatus>(response, &failure);
  // The caller still gets a response with the feature and identifier, but with null data and the
  // parse error, which finishTyped also writes to `error`.
  if (!message) return finishTyped(response, Value(), failure, error);

  platform::Dictionary status;
  // The presence test keeps an absent field from looking like a reported default value.
  if (message->has_live_stream_status()) {
    status.set(Value(kZVCameraCustomStatus_LiveStreamStatus), Value(sdkStatusForCameraStatus(message->live_stream_status())));
  }
  if (message->has_live_stream_encode()) {
    status.set(Value(kZVCameraCustomStatus_LiveStreamEncodingEnabled), Value(message->live_stream_encode()));
  }
  if (message->has_live_stream_error()) {
    status.set(Value(kZVCameraCustomStatus_LiveStreamError), Value(sdkErrorForCameraError(message->live_stream_error())));
  }
  if (message->has_live_stream_bitrate()) {
    status.set(Value(kZVCameraCustomStatus_LiveStreamBitRate), Value(message->live_stream_bitrate()));
  }
  if (message->has_live_stream_encode_supported()) {
    status.set(Value(kZVCameraCustomStatus_LiveStreamEncodeSupported), Value(message->live_stream_encode_supported()));
  }
  // A repeated field has no presence flag, so an empty list is treated as absent and sets no key.
  if (message->live_stream_window_size_supported_array_size() > 0) {
    Value::Array sizes;
    for (int size : message->live_stream_window_size_supported_array()) sizes.push_back(Value(static_cast<int32_t>(size)));
    status.set(Value(kZVCameraCustomStatus_LiveStreamSupportedResolutions), Value(std::move(sizes)));
  }
  // An error reported by the stream is only a dictionary entry here; the null failure lets the
  // request itself succeed.
  return finishTyped(response, Value(std::move(status)), nullptr, error);
}
