/*
 * Carries one request over the link and reports what comes back. When the request names a response
 * characteristic, start() switches its notifications on first and writes only once that has
 * succeeded; otherwise it writes at once. Acknowledged writes and incoming values restart the
 * timer and then reach the owner's handlers. Calling the fail handler does not end the exchange:
 * the owner has to call stop(). The peripheral and the timer hold the exchange weakly, so the
 * owner must keep it alive until it has its answer.
 */
#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLERequestExchange.h"

#include "ZelvoSDK/classes/Camera/BLE/BLEPacket.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/QueueCheck.h"

using platform::ErrorPtr;

std::shared_ptr<ZVBLERequestExchange> ZVBLERequestExchange::create(std::shared_ptr<const ZVBLECameraMutableRequest> request,
                                                                   double timeout, std::string logPrefix,
                                                                   Handlers handlers, Writing writing) {
  // The callbacks below depend on weak_from_this(), which is empty for an object no shared_ptr
  // owns; with the constructor private, this is the way to get one.
  return std::shared_ptr<ZVBLERequestExchange>(
      new ZVBLERequestExchange(std::move(request), timeout, std::move(logPrefix), std::move(handlers), writing));
}

ZVBLERequestExchange::ZVBLERequestExchange(std::shared_ptr<const ZVBLECameraMutableRequest> request, double timeout,
                                           std::string logPrefix, Handlers handlers, Writing writing)
    : request_(std::move(request)),
      timeout_(timeout),
      logPrefix_(std::move(logPrefix)),
      handlers_(std::move(handlers)),
      writing_(writing) {}

// The request must have a peripheral by now, as it is used here unchecked. No response timer runs
// yet: the first one starts with an acknowledged write or an incoming value, so the time spent
// switching notifications on is not limited here.
void ZVBLERequestExchange::start(std::weak_ptr<const void> observer) {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelTrace, "**** request %s: start", logPrefix_.c_str());
  observer_ = std::move(observer);
  // Nothing to observe, so observing_ stays false and stop() has no observer to remove.
  if (!request_->responseCharacteristicUUID()) {
    writePackets();
    return;
  }
  // Removed at the end even when the exchange ends before notifications came on.
  observing_ = true;
  std::weak_ptr<ZVBLERequestExchange> weak = weak_from_this();
  request_->peripheral()->observeNotificationForCharacteristicUUID(
      *request_->responseCharacteristicUUID(), request_->serviceUUID(), observer_,
      [weak](std::optional<platform::Bytes> value, ErrorPtr error) {
        if (auto exchange = weak.lock()) exchange->onNotification(std::move(value), error);
      },
      [weak](ErrorPtr error) {
        auto exchange = weak.lock();
        if (!exchange || exchange->ignoresLink()) return;
        if (error) {
          ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelError, "**** request %s: error enabling notification %s",
                exchange->logPrefix_.c_str(), platform::describeError(error).c_str());
          exchange->handlers_.fail(error);
          return;
        }
        // Writing waits for the switch-on, since an answer sent before notifications are on would
        // be missed.
        exchange->writePackets();
      });
}

void ZVBLERequestExchange::writePackets() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  // A 45-byte request goes out as one write of 45 bytes here, but as three writes in packet form.
  if (writing_ == Writing::OneValue) {
    write(request_->data());
    return;
  }
  // Handed over all at once: the peripheral writes one characteristic's values in order.
  for (platform::ByteView packet : blePackets(request_->data())) write(platform::Bytes(packet.begin(), packet.end()));
}

// Each packet gets its own acknowledgement, so the written handler can run several times for one
// request, and so can fail, until the owner counts as cancelled or calls stop().
void ZVBLERequestExchange::write(platform::Bytes value) {
  request_->peripheral()->writeData(
      std::move(value), request_->characteristicUUIDs().front(), request_->serviceUUID(),
      [weak = weak_from_this()](ErrorPtr error) {
        auto exchange = weak.lock();
        if (!exchange || exchange->ignoresLink()) return;
        if (error) {
          ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelError, "**** request %s: error sending request %s",
                exchange->logPrefix_.c_str(), platform::describeError(error).c_str());
          exchange->handlers_.fail(error);
          return;
        }
        ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelDebug, "**** request %s: request sent successfully",
              exchange->logPrefix_.c_str());
        // The timer restarts before the handler runs, so that a handler calling stop() leaves no
        // timer behind.
        exchange->resetTimer();
        if (exchange->handlers_.written) exchange->handlers_.written();
      });
}

void ZVBLERequestExchange::onNotification(std::optional<platform::Bytes> value, const ErrorPtr& error) {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  // After stop() a late value is dropped without a log line; a request merely cancelled is logged
  // below.
  if (stopped_) return;
  if (ignoresLink()) {
    // A cancelled request waits out its timer, if one runs; the answer no longer matters.
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelDebug, "**** request %s: request was canceled",
          logPrefix_.c_str());
    // The timer is not restarted here, so values still arriving cannot put off the end of a
    // cancelled request.
    return;
  }
  if (error) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelError, "**** request %s: error reciving notication %s",
          logPrefix_.c_str(), platform::describeError(error).c_str());
    handlers_.fail(error);
    return;
  }
  // Lengths only: answers of the network-management features can carry credentials.
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelDebug, "**** request %s: reciving data %zu bytes",
        logPrefix_.c_str(), value ? value->size() : size_t{0});
  // Any value on the characteristic is a sign of life, whether or not it answers this request.
  resetTimer();
  // As with a write, the timer is restarted first: the owner may take this value as the answer and
  // call stop() from within the handler.
  handlers_.receive(value);
}

// Moves the deadline on from now. With a timeout of 5 seconds, a write acknowledged at second 0
// sets it to second 5, and a value at second 3 moves it to second 8.
void ZVBLERequestExchange::resetTimer() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  if (timeout_ <= 0) return;
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelTrace, "**** request %s: timer reset", logPrefix_.c_str());
  timer_.start(timeout_, [weak = weak_from_this()] {
    auto exchange = weak.lock();
    // Tests stopped_ and not ignoresLink(): a cancelled owner gets no more results from the link,
    // so this time-out has to get through to it.
    if (!exchange || exchange->stopped_) return;
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelTrace, "**** request %s: request timed out",
          exchange->logPrefix_.c_str());
    exchange->handlers_.fail(ZVBLEErrors::responseTimedOut());
  });
}

// Can be called more than once: observing_ is cleared at the first call, so the observer is
// removed a single time. The characteristic, service and observer must be the ones start()
// registered.
void ZVBLERequestExchange::stop() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  stopped_ = true;
  timer_.stop();
  if (!observing_) return;
  observing_ = false;
  if (request_->peripheral()) {
    request_->peripheral()->removeObserverForCharacteristicUUID(*request_->responseCharacteristicUUID(),
                                                                request_->serviceUUID(), observer_);
  }
}
