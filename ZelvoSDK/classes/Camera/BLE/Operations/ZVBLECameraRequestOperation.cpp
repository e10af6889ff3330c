/*
 * Runs one BLE request as an asynchronous queue operation whose exchange is driven from the main
 * queue. main() posts the start, which picks a path by the request: a plain request reads its
 * characteristics, a mutable one writes its data and ends on the first notification, or on the
 * write when no response characteristic is set. A subclass can replace startExchange() and use the
 * response receiver instead. Each path ends in endWithResult(), which accepts one result, releases
 * the link, posts the caller's block and only then finishes the operation.
 */
#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraRequestOperation.h"

#include <cstdio>
#include <utility>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchQueue.h"

using platform::ErrorPtr;
using platform::Value;

std::shared_ptr<ZVBLECameraRequestOperation> ZVBLECameraRequestOperation::create(ZVBLECameraRequestPtr request) {
  return make(std::shared_ptr<ZVBLECameraRequestOperation>(new ZVBLECameraRequestOperation(std::move(request))));
}

ZVBLECameraRequestOperation::ZVBLECameraRequestOperation(ZVBLECameraRequestPtr request)
    : request_(std::move(request)),
      responseSerializer_(std::make_shared<ZVBLECameraResponseSerializer>()),
      responseReceiver_(ZVBLECameraResponseReceiver::create()) {
  if (const auto* mutableOne = mutableRequest()) {
    responseReceiver_->setFeatureId(mutableOne->featureId());
    responseReceiver_->setResponseId(mutableOne->responseId());
  }
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelTrace, "**** request (%p): init", static_cast<void*>(this));
}

ZVBLECameraRequestOperation::~ZVBLECameraRequestOperation() {
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelTrace, "**** request (%p): dealloc", static_cast<void*>(this));
}

const ZVBLECameraMutableRequest* ZVBLECameraRequestOperation::mutableRequest() const {
  return dynamic_cast<const ZVBLECameraMutableRequest*>(request_.get());
}

void ZVBLECameraRequestOperation::setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure) {
  success_ = std::move(success);
  failure_ = std::move(failure);
}

// Marks the operation cancelled at once, then lets the main queue decide whether it can end now.
// The base call comes first so that the posted block, and a start still queued, see the flag.
void ZVBLECameraRequestOperation::cancel() {
  platform::Operation::cancel();
  // Held strongly: a queue lets go of a cancelled operation as soon as it has finished, and its
  // completion must still run.
  if (auto operation = weak_from_this().lock()) {
    platform::DispatchQueue::main()->async([operation = std::static_pointer_cast<ZVBLECameraRequestOperation>(operation)] {
      operation->endIfCancelledWhileIdle();
    });
  }
}

// Moves both blocks out of the members into one callable, so they serve a single result and blocks
// set later do not affect a run under way. A second call finds the members null and returns an
// empty Delivery.
ZVBLECameraRequestOperation::Delivery ZVBLECameraRequestOperation::takeDelivery() {
  auto success = std::exchange(success_, nullptr);
  auto failure = std::exchange(failure_, nullptr);
  if (!success && !failure) return {};
  return Delivery(
      [success = std::move(success), failure = std::move(failure)](
          const std::shared_ptr<ZVBLECameraRequestOperation>& operation, const ErrorPtr& error, const Value& result) {
        // An error never falls through to the success block, even when no failure block is set.
        if (error) {
          if (!failure) return;
          ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelError,
                "**** request (%p): finishing operation with error %s", static_cast<void*>(operation.get()),
                platform::describeError(error).c_str());
          platform::DispatchQueue::main()->async([operation, failure, error] { failure(operation, error); });
        } else if (success) {
          ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelDebug,
                "**** request (%p): finishing operation successfully", static_cast<void*>(operation.get()));
          platform::DispatchQueue::main()->async([operation, success, result] { success(operation, result); });
        }
      },
      "BLE request operation result");
}

void ZVBLECameraRequestOperation::endIfCancelledWhileIdle() {
  // A running response timer keeps the exchange until it fires: the camera may still answer,
  // and that answer must not be taken for the next request's.
  if (!ended_ && !isWaitingForAnswer()) endWithResult(ZVBLEErrors::requestCancelled());
}

// Returns as soon as the start is posted, so the operation is not over when main() is; finish() in
// endWithResult() marks that.
void ZVBLECameraRequestOperation::main() {
  platform::DispatchQueue::main()->async([operation = self()] {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelTrace, "**** request (%p): start",
          static_cast<void*>(operation.get()));
    // A cancel handled while the operation was still queued has already ended it and delivered its
    // error.
    if (operation->ended_) return;
    // The operation owns itself from here, since the exchange's handlers hold it only weakly.
    // endWithResult() breaks the cycle, so a new path has to reach it.
    operation->keepAlive_ = operation;
    operation->delivery_ = operation->takeDelivery();
    if (operation->isCancelled()) {
      operation->endWithResult(ZVBLEErrors::requestCancelled());
    } else if (!operation->request_) {
      operation->endWithResult(ZVBLEErrors::invalidRequest());
    } else if (!operation->request_->peripheral()) {
      ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelTrace,
            "**** can't start the request (%p) because peripheral is nil", static_cast<void*>(operation.get()));
      operation->endWithResult(ZVBLEErrors::invalidPeripheral());
    } else {
      operation->startExchange();
    }
  });
}

// An override can rely on a non-null request with a peripheral, because main() checks both first.
void ZVBLECameraRequestOperation::startExchange() {
  auto request = std::dynamic_pointer_cast<const ZVBLECameraMutableRequest>(request_);
  if (!request) {
    readCharacteristics();
  } else if (request->data().empty() || request->characteristicUUIDs().empty()) {
    endWithResult(ZVBLEErrors::invalidRequest());
  } else {
    writeAndTakeFirstNotification(std::move(request));
  }
}

void ZVBLECameraRequestOperation::releaseLink() {
  if (exchange_) exchange_->stop();
}

// The exchange is stored before it starts, so that endWithResult() can stop it through
// releaseLink() even if a handler fires during start().
void ZVBLECameraRequestOperation::runExchange(std::shared_ptr<const ZVBLECameraMutableRequest> request, double timeout,
                                              std::string logPrefix, ZVBLERequestExchange::Handlers handlers,
                                              ZVBLERequestExchange::Writing writing) {
  exchange_ = ZVBLERequestExchange::create(std::move(request), timeout, std::move(logPrefix), std::move(handlers), writing);
  exchange_->start(observerObject());
}

// Takes the first notification as the whole answer: its raw bytes become the result without
// passing through the response serializer or receiver, and a notification without a value gives an
// empty Value. Later ones change nothing because endWithResult() ignores a second result.
void ZVBLECameraRequestOperation::writeAndTakeFirstNotification(std::shared_ptr<const ZVBLECameraMutableRequest> request) {
  // Read before the request is moved into runExchange() below, which leaves this pointer null.
  const bool answeredByNotification = request->responseCharacteristicUUID().has_value();
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "(%p)", static_cast<void*>(this));
  auto weak = weakSelf();
  ZVBLERequestExchange::Handlers handlers{
      [weak] {
        auto operation = weak.lock();
        return !operation || operation->ended_ || operation->isCancelled();
      },
      [weak](const ErrorPtr& error) {
        if (auto operation = weak.lock()) operation->endWithResult(error);
      },
      [weak](const std::optional<platform::Bytes>& value) {
        if (auto operation = weak.lock()) operation->endWithResult(nullptr, value ? Value(*value) : Value());
      }};
  // With no response characteristic there is no notification to wait for, so the completed write
  // itself is the success, with an empty result.
  if (!answeredByNotification) {
    handlers.written = [weak] {
      if (auto operation = weak.lock()) operation->endWithResult(nullptr);
    };
  }
  runExchange(std::move(request), 0, prefix, std::move(handlers), ZVBLERequestExchange::Writing::OneValue);
}

void ZVBLECameraRequestOperation::readCharacteristics() {
  const auto& characteristics = request_->characteristicUUIDs();
  if (characteristics.empty()) {
    endWithResult(ZVBLEErrors::invalidRequest());
    return;
  }
  // One characteristic yields its value directly; two or more yield a dictionary keyed by UUID.
  if (characteristics.size() < 2) {
    request_->peripheral()->readDataFromCharacteristic(
        characteristics.front(), request_->serviceUUID(),
        [weak = weakSelf()](std::optional<platform::Bytes> data, ErrorPtr error) {
          auto operation = weak.lock();
          if (!operation || operation->ended_ || operation->isCancelled()) return;
          Value result;
          // A failed read keeps its own error; only a value is decoded.
          if (!error) {
            const platform::Bytes bytes = data ? std::move(*data) : platform::Bytes();
            if (operation->responseSerializer_) {
              if (auto response = operation->responseSerializer_->responseObjectWithData(bytes, &error)) result = response->data();
            } else {
              result = Value(bytes);
            }
          }
          operation->endWithResult(error, std::move(result));
        });
    return;
  }
  request_->peripheral()->readDataFromCharacteristics(
      characteristics, request_->serviceUUID(),
      [weak = weakSelf()](std::optional<ZVBLEPeripheral::CharacteristicValues> values, ErrorPtr error) {
        auto operation = weak.lock();
        if (!operation || operation->ended_ || operation->isCancelled()) return;
        platform::Dictionary decoded;
        if (values) {
          for (const auto& [uuid, bytes] : *values) {
            Value data(bytes);
            if (operation->responseSerializer_) {
              // No error pointer is passed: a value that gives no response becomes an empty entry
              // under its UUID, and the other characteristics still count.
              auto response = operation->responseSerializer_->responseObjectWithData(bytes, nullptr);
              data = response ? response->data() : Value();
            }
            decoded.set(Value(uuid), std::move(data));
          }
        }
        operation->endWithResult(error, Value(std::move(decoded)));
      });
}

// The first end wins. ended_ is set before the link is released, so a handler that fires during
// the stop finds the operation over and cannot replace the result.
void ZVBLECameraRequestOperation::endWithResult(ErrorPtr error, Value responseObject) {
  if (ended_) return;
  ended_ = true;
  releaseLink();
  error_ = std::move(error);
  responseObject_ = error_ ? Value() : std::move(responseObject);

  // Ended before it started (cancelled while queued): the blocks are still in the setters' hands.
  Delivery deliver = delivery_ ? std::move(delivery_) : takeDelivery();
  deliver(self(), error_, responseObject_);
  // Finished only once the result is on its way, so the next request of the queue comes after it.
  finish();
  // This may drop the last reference to the operation, so no member can be touched after it.
  keepAlive_.reset();
}
