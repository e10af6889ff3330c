/*
 * Runs one request that can yield many responses, until stop() ends it. run() starts an exchange
 * whose notifications go through receive() to the receivers; a completed receiver calls back into
 * receiverDidFinishLoading(), which decodes the data and posts the update block. Errors go to
 * fail(), which posts the failure block and stops. A task runs once, because stop() leaves it
 * cancelled and run() then returns at once.
 */
#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraRequestAsyncTask.h"

#include <cinttypes>
#include <cstdio>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueCheck.h"

using platform::ErrorPtr;

std::shared_ptr<ZVBLECameraRequestAsyncTask> ZVBLECameraRequestAsyncTask::create(
    ZVBLECameraRequestPtr request, std::vector<ZVBLEResponseReceiverPtr> responseReceivers) {
  std::shared_ptr<ZVBLECameraRequestAsyncTask> task(
      new ZVBLECameraRequestAsyncTask(std::move(request), std::move(responseReceivers)));
  // Done here and not in the constructor, because a weak_ptr to the task needs its owning
  // shared_ptr. The reference is weak since the task owns its receivers.
  for (const auto& receiver : task->responseReceivers_) {
    if (receiver) receiver->setDelegate(std::weak_ptr<ZVBLEResponseReceiverDelegate>(task));
  }
  return task;
}

ZVBLECameraRequestAsyncTask::ZVBLECameraRequestAsyncTask(ZVBLECameraRequestPtr request,
                                                         std::vector<ZVBLEResponseReceiverPtr> responseReceivers)
    : request_(std::move(request)),
      responseReceivers_(std::move(responseReceivers)),
      responseSerializer_(std::make_shared<ZVBLECameraProtoBufResponseSerializer>()) {}

const ZVBLECameraMutableRequest* ZVBLECameraRequestAsyncTask::mutableRequest() const {
  return dynamic_cast<const ZVBLECameraMutableRequest*>(request_.get());
}

std::string ZVBLECameraRequestAsyncTask::logPrefix() const {
  const auto* request = mutableRequest();
  // A 64-bit identifier needs at most 21 bytes with the terminator; a request that is not mutable
  // prints as (0x00).
  char text[32];
  std::snprintf(text, sizeof text, "(0x%02" PRIX64 ")", request ? request->commandId() : uint64_t{0});
  return text;
}

void ZVBLECameraRequestAsyncTask::setUpdateBlock(UpdateBlock block) {
  if (!block) {
    updateBlock_ = nullptr;
    return;
  }
  // The wrapper only posts a copy of the block, so a callback already posted still runs after
  // stop() has cleared this member.
  updateBlock_ = [block = std::move(block)](const std::shared_ptr<ZVBLECameraRequestAsyncTask>& task,
                                            const ZVBLECameraResponsePtr& response) {
    platform::DispatchQueue::main()->async([block, task, response] { block(task, response); });
  };
}

void ZVBLECameraRequestAsyncTask::setFailureBlock(FailureBlock block) {
  if (!block) {
    failureBlock_ = nullptr;
    return;
  }
  failureBlock_ = [block = std::move(block)](const std::shared_ptr<ZVBLECameraRequestAsyncTask>& task,
                                             const ErrorPtr& error) {
    platform::DispatchQueue::main()->async([block, task, error] { block(task, error); });
  };
}

void ZVBLECameraRequestAsyncTask::runWithCompletion(ZVAsyncTaskCompletion completion) {
  platform::DispatchQueue::main()->async([task = self(), completion = std::move(completion)]() mutable {
    task->run(std::move(completion));
  });
}

void ZVBLECameraRequestAsyncTask::run(ZVAsyncTaskCompletion completion) {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  if (isCancelled() || stopped_) return;
  // The self-reference and the completion are stored before the checks: a failure below goes
  // through stop(), which calls the completion and releases the reference.
  keepAlive_ = self();
  completion_ = std::move(completion);
  const auto* request = mutableRequest();
  if (!request || !request->responseCharacteristicUUID() || request->characteristicUUIDs().empty()) {
    fail(ZVBLEErrors::invalidRequest());
    return;
  }
  if (!request->peripheral()) {
    fail(ZVBLEErrors::invalidPeripheral());
    return;
  }
  // Weak, because the task owns the exchange that is given these handlers.
  auto weak = weakSelf();
  exchange_ = ZVBLERequestExchange::create(
      std::dynamic_pointer_cast<const ZVBLECameraMutableRequest>(request_), timeout_, logPrefix(),
      {[weak] {
         auto task = weak.lock();
         return !task || task->isCancelled();
       },
       [weak](const ErrorPtr& error) {
         auto task = weak.lock();
         if (task && !task->isCancelled()) task->fail(error);
       },
       [weak](const std::optional<platform::Bytes>& value) {
         if (auto task = weak.lock()) task->receive(value);
       }});
  exchange_->start(weak_from_this());
}

void ZVBLECameraRequestAsyncTask::receive(const std::optional<platform::Bytes>& value) {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  // Held for the loop: a receiver's answer may stop the task.
  auto keepAlive = self();
  for (const auto& receiver : responseReceivers_) {
    // stop() sets the cancelled flag too, so receivers after the one that ended the task get
    // nothing.
    if (isCancelled()) break;
    if (receiver) receiver->appendData(value);
  }
}

void ZVBLECameraRequestAsyncTask::receiverDidFinishLoading(ZVBLEResponseReceiver& receiver) {
  if (isCancelled()) return;
  ErrorPtr error;
  ZVBLECameraResponsePtr response;
  if (responseSerializer_) response = responseSerializer_->responseObjectWithData(receiver.responseData(), &error);
  if (error) {
    fail(error);
    return;
  }
  // The task keeps running: later responses reach the update callback too.
  if (updateBlock_) updateBlock_(self(), response);
}

void ZVBLECameraRequestAsyncTask::receiver(ZVBLEResponseReceiver&, const ErrorPtr& error) {
  if (isCancelled()) return;
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelError, "**** request %s: receiver failed with error %s",
        logPrefix().c_str(), platform::describeError(error).c_str());
  fail(error);
}

// The failure block goes first because stop() clears it; as a posting wrapper, it reaches the user
// after the task has stopped.
void ZVBLECameraRequestAsyncTask::fail(const ErrorPtr& error) {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  if (failureBlock_) failureBlock_(self(), error);
  stop();
}

// The flag is set on the calling thread, so the handlers turn silent at once; the rest waits for
// the main queue. Unlike a plain stop(), cancelling a running task drops its completion without
// calling it.
void ZVBLECameraRequestAsyncTask::cancel() {
  cancelled_.store(true);
  auto task = std::static_pointer_cast<ZVBLECameraRequestAsyncTask>(weak_from_this().lock());
  if (!task) return;
  platform::DispatchQueue::main()->async([task] {
    // The user hears of the end once, unless it had stopped the task itself.
    if (!task->stopped_ && task->failureBlock_) task->failureBlock_(task, ZVBLEErrors::requestCancelled());
    task->completion_ = nullptr;
    task->stop();
  });
}

void ZVBLECameraRequestAsyncTask::stop() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  stopped_ = true;
  cancelled_.store(true);
  if (exchange_) exchange_->stop();
  updateBlock_ = nullptr;
  failureBlock_ = nullptr;
  // This local pointer keeps the object alive past the reset of keepAlive_, which may hold the
  // last other reference. The completion is moved out and its member nulled before the call, so a
  // stop() from inside it cannot call it again.
  auto task = self();
  if (auto completion = std::move(completion_)) {
    completion_ = nullptr;
    completion(task);
  }
  keepAlive_.reset();
}
