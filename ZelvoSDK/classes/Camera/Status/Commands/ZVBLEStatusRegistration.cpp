/*
 * Carries registrations and notifications of one status kind over BLE. A message from the factory
 * is turned into parameters, wrapped in a query request and written through an operation manager
 * that runs one operation at a time; its answer and the camera's later notifications are both
 * unwrapped by decodedData before a handler sees them. The event receiver and the operation
 * manager are shared state under mutex_, and the receiver's methods are called after the lock is
 * released. The static snapshot functions use none of that state: they turn an asynchronous
 * registration into a blocking call.
 */
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVBLEStatusRegistration.h"

#include <utility>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufRequestSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponse.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraResponseReceiver.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusSnapshotWaiter.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

namespace {

// What the reply serializer made: the data of a decoded response in the object slot, else the
// value itself.
platform::Value decodedData(const platform::Value& value) {
  if (const auto response = value.objectAs<ZVBLECameraResponse>()) return response->data();
  return value;
}

}  // namespace

ZVBLEStatusRegistration::~ZVBLEStatusRegistration() {
  // No lock is taken, as no other thread may still be using an object that is being destroyed.
  if (eventReceiver_) eventReceiver_->stopListeningForEvents();
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVBLEStatusRegistration::queryRequestWithParameters(
    const std::vector<platform::Bytes>& parameters, const std::shared_ptr<ZVBLEPeripheral>& peripheral) const {
  const ZVBLECameraRequest target(peripheral, {ZVBLECommandSender::queryUUID()},
                                  ZVBLECommandSender::queryResponseUUID(), ZVBLECommandSender::controlServiceUUID());
  ZVBLECameraProtoBufRequestSerializer serializer;
  return serializer.mutableRequestWithCameraRequest(target, ids_.featureId, ids_.actionId, ids_.responseId, parameters);
}

void ZVBLEStatusRegistration::listen(const std::shared_ptr<ZVBLEPeripheral>& peripheral, Handler handler) {
  // Notifications come in on the same characteristic as the answers to queries, so this receiver
  // is made for the notification id, while a request names the response id.
  auto receiver = ZVBLEEventReceiver::create(
      peripheral, ZVBLECommandSender::controlServiceUUID(), ZVBLECommandSender::queryResponseUUID(),
      ZVBLECameraResponseReceiver::create(ids_.featureId, ids_.notificationId), reply_());
  std::shared_ptr<ZVBLEEventReceiver> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(eventReceiver_, receiver);
  }
  // The old receiver is stopped before the new one starts, so that one notification does not reach
  // both the old and the new handler.
  if (previous) previous->stopListeningForEvents();
  receiver->listenForEventsWithCompletionBlock(
      [handler = std::move(handler)](const platform::Value& event, const platform::ErrorPtr& error) {
        // On an error the handler gets a null value in place of the event, so it has to look at
        // the error first.
        if (handler) handler(error ? platform::Value() : decodedData(event), error);
      });
}

void ZVBLEStatusRegistration::stopListening() {
  std::shared_ptr<ZVBLEEventReceiver> receiver;
  {
    std::lock_guard lock(mutex_);
    // Moving the pointer out leaves the member null: a second stop does nothing, and the
    // destructor finds nothing left to stop.
    receiver = std::move(eventReceiver_);
  }
  if (receiver) receiver->stopListeningForEvents();
}

std::shared_ptr<ZVBLERequestOperationManager> ZVBLEStatusRegistration::operationManager() {
  std::lock_guard lock(mutex_);
  if (!operationManager_) {
    operationManager_ = ZVBLERequestOperationManager::manager();
    // With a limit of one, an unregistration sent right after a registration waits for it instead
    // of overtaking it and leaving the camera registered.
    operationManager_->operationQueue()->setMaxConcurrentOperationCount(1);
  }
  return operationManager_;
}

void ZVBLEStatusRegistration::send(const std::shared_ptr<ZVBLEPeripheral>& peripheral,
                                   const google::protobuf::Message& registration, Handler handler) {
  auto request = queryRequestWithParameters(ZVBLECommandExecutor::messageParameters(registration), peripheral);
  // This failure is reported on the caller's thread before send returns, unlike an answer, which
  // comes later; a caller must not hold a lock that its handler needs.
  if (!request) {
    if (handler) handler({}, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "request not built"));
    return;
  }
  operationManager()->WRITE_NOTIFY(
      std::move(request), reply_(),
      [handler](const std::shared_ptr<ZVBLECameraRequestOperation>&, const platform::Value& answer) {
        if (handler) handler(decodedData(answer), nullptr);
      },
      [handler](const std::shared_ptr<ZVBLECameraRequestOperation>&, const platform::ErrorPtr& error) {
        if (handler) handler({}, error);
      });
}

void ZVBLEStatusRegistration::sendRegistration(const std::shared_ptr<ZVBLEPeripheral>& peripheral, bool enable,
                                               Handler handler) {
  // A missing factory and a factory that returns null end the same way, with invalid parameter and
  // nothing sent.
  const auto message = message_ ? message_(enable) : nullptr;
  if (!message) {
    if (handler) handler({}, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "no registration message"));
    return;
  }
  send(peripheral, *message, std::move(handler));
}

void ZVBLEStatusRegistration::enableNotifications(const std::shared_ptr<ZVBLEPeripheral>& peripheral,
                                                  DataHandler onData) {
  // Listening starts first because the camera may notify as soon as it has accepted the
  // registration.
  listen(peripheral, [onData](const platform::Value& data, const platform::ErrorPtr& error) {
    if (error) {
      ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelError, "error: %s", platform::describeError(error).c_str());
      return;
    }
    if (onData) onData(data);
  });
  // The answer carries the status as it stands now, so onData gets a first value without waiting
  // for a change.
  sendRegistration(peripheral, true, [onData](const platform::Value& answer, const platform::ErrorPtr& error) {
    if (!error && onData) onData(answer);
  });
}

void ZVBLEStatusRegistration::disableNotifications(const std::shared_ptr<ZVBLEPeripheral>& peripheral,
                                                   DataHandler onAnswer) {
  // Stopped first, so that updates sent before the camera handles the unregistration are no longer
  // listened for.
  stopListening();
  Handler handler;
  if (onAnswer) {
    handler = [onAnswer](const platform::Value& answer, const platform::ErrorPtr& error) {
      // After a failure onAnswer is not called at all, so a caller must not wait for it.
      if (!error) onAnswer(answer);
    };
  }
  sendRegistration(peripheral, false, std::move(handler));
}

bool ZVBLEStatusRegistration::snapshotWithUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater,
                                                  const SnapshotRegistration& registration, double timeout,
                                                  std::string_view name, platform::Value* status,
                                                  platform::ErrorPtr* error) {
  // Both out-parameters are set here because snapshot, which otherwise sets them, is not reached.
  if (!statusUpdater) {
    if (status) *status = {};
    if (error) *error = ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, "no BLE link");
    return false;
  }
  const auto peripheral = statusUpdater->peripheral();
  // Capturing by reference is sound because snapshot calls this lambda before it returns; the
  // lambda itself is not kept for the answer.
  return snapshot([&](StatusCompletion completion) { registration(peripheral, std::move(completion)); }, timeout, name,
                  status, error);
}

bool ZVBLEStatusRegistration::snapshot(const std::function<void(StatusCompletion)>& registration, double timeout,
                                       std::string_view name, platform::Value* status, platform::ErrorPtr* error) {
  if (status) *status = {};
  auto waiter = ZVStatusSnapshotWaiter::create();
  // The callback shares ownership of the waiter, so an answer that comes after the time-out still
  // finds it alive although snapshot has returned.
  registration([waiter](const std::optional<platform::Value>& answer, const platform::ErrorPtr& failure) {
    waiter->complete(failure, answer.value_or(platform::Value()));
  });
  const auto [failure, answer] =
      waiter->wait(platform::secondsToDuration(timeout), std::string(name) + " status request");
  // Written on success too, where it resets an error the caller still had in the variable to null.
  if (error) *error = failure;
  // An answer without a status is logged here as well, but the function then returns true with the
  // status left empty, so a caller has to check the status besides the result.
  if (failure || answer.isNull()) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelError, "Failed to retrieve %.*s initial status. Error: %s",
          static_cast<int>(name.size()), name.data(), platform::describeError(failure).c_str());
  } else if (status) {
    *status = platform::Value::dictionary({{platform::Value("status"), answer}});
  }
  // A snapshot that failed is no success, whatever the updater does with the status.
  return failure == nullptr;
}
