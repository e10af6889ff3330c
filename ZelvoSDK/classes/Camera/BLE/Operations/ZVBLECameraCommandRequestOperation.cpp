/*
 * Sends a command and waits for its reassembled answer. The base class's start calls
 * startExchange(), whose notifications go to the response receiver; the receiver then reports back
 * through one of two callbacks, a complete answer or a failure. Both, like an error of the
 * exchange, end in endWithResult(), so whichever comes first settles the request.
 */
#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraCommandRequestOperation.h"

#include <cinttypes>
#include <cstdio>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

using platform::ErrorPtr;

std::shared_ptr<ZVBLECameraCommandRequestOperation> ZVBLECameraCommandRequestOperation::create(
    ZVBLECameraRequestPtr request) {
  return make(std::shared_ptr<ZVBLECameraCommandRequestOperation>(new ZVBLECameraCommandRequestOperation(std::move(request))));
}

std::string ZVBLECameraCommandRequestOperation::logPrefix() const {
  const auto* request = mutableRequest();
  if (!request) return "(none)";
  // Three 64-bit values need at most 59 bytes with the terminator, so 64 suffice; identifiers 5,
  // 0x11 and 0x91 print as (0x05|0x11|0x91).
  char text[64];
  std::snprintf(text, sizeof text, "(0x%02" PRIX64 "|0x%02" PRIX64 "|0x%02" PRIX64 ")", request->featureId(),
                request->commandId(), request->responseId());
  return text;
}

void ZVBLECameraCommandRequestOperation::startExchange() {
  auto request = std::dynamic_pointer_cast<const ZVBLECameraMutableRequest>(this->request());
  if (!request || !request->responseCharacteristicUUID() || request->characteristicUUIDs().empty()) {
    endWithResult(ZVBLEErrors::invalidRequest());
    return;
  }
  using Operation = ZVBLECameraCommandRequestOperation;
  // Weak, since the operation keeps the exchange and the exchange is given these handlers; strong
  // captures would form a cycle.
  auto weak = std::weak_ptr<Operation>(std::static_pointer_cast<Operation>(self()));
  runExchange(
      std::move(request), kResponseTimeout, logPrefix(),
      {[weak] {
         auto operation = weak.lock();
         return !operation || operation->hasEnded() || operation->isCancelled();
       },
       // Also the response timer's error 3, which ends a cancelled exchange too.
       [weak](const ErrorPtr& error) {
         if (auto operation = weak.lock()) operation->endWithResult(error);
       },
       [weak](const std::optional<platform::Bytes>& value) {
         if (auto operation = weak.lock()) operation->responseReceiver()->appendData(value);
       }},
      ZVBLERequestExchange::Writing::Packets);
}

// Without a serializer the raw payload is the result. A serializer that gives neither an error nor
// a response ends the request as a success with an empty Value.
void ZVBLECameraCommandRequestOperation::receiverDidFinishLoading(ZVBLEResponseReceiver& receiver) {
  if (hasEnded()) return;
  const platform::Bytes payload = receiver.responseData();
  ErrorPtr error;
  platform::Value result;
  if (responseSerializer()) {
    auto response = responseSerializer()->responseObjectWithData(payload, &error);
    if (!error && response) result = response->data();
  } else {
    result = platform::Value(payload);
  }
  // Lengths only: answers of the network-management features can carry credentials.
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, error ? ZVSDKLogLevelError : ZVSDKLogLevelDebug,
        "receiver response - feature:0x%02" PRIX64 " id:0x%02" PRIX64 " (%zu bytes) error %s",
        responseReceiver()->featureId(), responseReceiver()->responseId(), payload.size(), platform::describeError(error).c_str());
  endWithResult(error, std::move(result));
}

void ZVBLECameraCommandRequestOperation::receiver(ZVBLEResponseReceiver&, const ErrorPtr& error) {
  // A failure reported after the end is neither logged nor delivered.
  if (hasEnded()) return;
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelError, "**** request %s: receiver failed with error %s",
        logPrefix().c_str(), platform::describeError(error).c_str());
  endWithResult(error);
}
