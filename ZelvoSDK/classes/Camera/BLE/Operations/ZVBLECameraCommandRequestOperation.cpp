#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraCommandRequestOperation.h"

#include <cinttypes>
#include <cstdio>

#include "ZelvoSDK/classes/Camera/BLE/BLEPacket.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

using platform::ErrorPtr;

namespace {

std::string describeError(const ErrorPtr& error) { return error ? error->description() : std::string("(null)"); }

}  // namespace

std::shared_ptr<ZVBLECameraCommandRequestOperation> ZVBLECameraCommandRequestOperation::create(
    ZVBLECameraRequestPtr request) {
  return make(std::shared_ptr<ZVBLECameraCommandRequestOperation>(new ZVBLECameraCommandRequestOperation(std::move(request))));
}

std::string ZVBLECameraCommandRequestOperation::logPrefix() const {
  const auto* request = mutableRequest();
  if (!request) return "(none)";
  char text[64];
  std::snprintf(text, sizeof text, "(0x%02" PRIX64 "|0x%02" PRIX64 "|0x%02" PRIX64 ")", request->featureId(),
                request->commandId(), request->responseId());
  return text;
}

void ZVBLECameraCommandRequestOperation::startExchange() {
  const auto* request = mutableRequest();
  if (!request || !request->responseCharacteristicUUID() || request->characteristicUUIDs().empty()) {
    endWithResult(ZVBLEErrors::invalidRequest());
    return;
  }
  const std::string prefix = logPrefix();
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelTrace, "**** request %s: start", prefix.c_str());
  observeResponses(
      [weak = weakSelf()](std::optional<platform::Bytes> value, ErrorPtr error) {
        auto operation = std::static_pointer_cast<ZVBLECameraCommandRequestOperation>(weak.lock());
        if (operation) operation->onNotification(std::move(value), error);
      },
      [weak = weakSelf()](ErrorPtr error) {
        auto operation = std::static_pointer_cast<ZVBLECameraCommandRequestOperation>(weak.lock());
        if (!operation || operation->hasEnded() || operation->isCancelled()) return;
        if (error) {
          ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelError, "**** request %s: error enabling notification %s",
                operation->logPrefix().c_str(), describeError(error).c_str());
          operation->endWithResult(error);
          return;
        }
        operation->writePackets();
      });
}

void ZVBLECameraCommandRequestOperation::writePackets() {
  const auto& data = mutableRequest()->data();
  // Handed over all at once: the peripheral writes one characteristic's values in order.
  for (platform::ByteView packet : blePackets(data)) {
    request()->peripheral()->writeData(
        platform::Bytes(packet.begin(), packet.end()), request()->characteristicUUIDs().front(), request()->serviceUUID(),
        [weak = weakSelf()](ErrorPtr error) {
          auto operation = std::static_pointer_cast<ZVBLECameraCommandRequestOperation>(weak.lock());
          if (!operation || operation->hasEnded() || operation->isCancelled()) return;
          if (error) {
            ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelError, "**** request %s: error sending request %s",
                  operation->logPrefix().c_str(), describeError(error).c_str());
            operation->endWithResult(error);
            return;
          }
          ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelDebug, "**** request %s: request sent successfully",
                operation->logPrefix().c_str());
          operation->resetTimer();
        });
  }
}

void ZVBLECameraCommandRequestOperation::onNotification(std::optional<platform::Bytes> value, const ErrorPtr& error) {
  if (hasEnded()) return;
  if (isCancelled()) {
    // A cancelled exchange waits out its timer; the answer no longer matters.
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelDebug, "**** request %s: request was canceled",
          logPrefix().c_str());
    return;
  }
  if (error) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelError, "**** request %s: error reciving notication %s",
          logPrefix().c_str(), describeError(error).c_str());
    endWithResult(error);
    return;
  }
  // Lengths only: answers of the network-management features can carry credentials.
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelDebug, "**** request %s: reciving data %zu bytes",
        logPrefix().c_str(), value ? value->size() : size_t{0});
  // Any value on the characteristic is a sign of life, whether or not it is this request's.
  resetTimer();
  responseReceiver()->appendData(value);
}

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
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, error ? ZVSDKLogLevelError : ZVSDKLogLevelDebug,
        "receiver response - feature:0x%02" PRIX64 " id:0x%02" PRIX64 " (%zu bytes) error %s",
        responseReceiver()->featureId(), responseReceiver()->responseId(), payload.size(), describeError(error).c_str());
  endWithResult(error, std::move(result));
}

void ZVBLECameraCommandRequestOperation::receiver(ZVBLEResponseReceiver&, const ErrorPtr& error) {
  if (hasEnded()) return;
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelError, "**** request %s: receiver failed with error %s",
        logPrefix().c_str(), describeError(error).c_str());
  endWithResult(error);
}

void ZVBLECameraCommandRequestOperation::resetTimer() {
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelTrace, "**** request %s: timer reset", logPrefix().c_str());
  timer_.start(kResponseTimeout, [weak = weakSelf()] {
    if (auto operation = std::static_pointer_cast<ZVBLECameraCommandRequestOperation>(weak.lock())) operation->timeout();
  });
}

void ZVBLECameraCommandRequestOperation::timeout() {
  if (hasEnded()) return;
  platform::Operation::cancel();
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelTrace, "**** request %s: request timed out", logPrefix().c_str());
  endWithResult(ZVBLEErrors::responseTimedOut());
}
