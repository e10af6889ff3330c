/*
 * Delays a BLE request by holding back the base task's run on the main queue.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/DateTime/ZVBLESetDateAndTimeRequestAsyncTask.h"

#include "platform/dispatch/DispatchQueue.h"

std::shared_ptr<ZVBLESetDateAndTimeRequestAsyncTask> ZVBLESetDateAndTimeRequestAsyncTask::create(
    ZVBLECameraRequestPtr request, std::vector<ZVBLEResponseReceiverPtr> responseReceivers) {
  std::shared_ptr<ZVBLESetDateAndTimeRequestAsyncTask> task(
      new ZVBLESetDateAndTimeRequestAsyncTask(std::move(request), std::move(responseReceivers)));
  // Done after construction because a weak delegate needs an existing shared owner; null receivers
  // are skipped.
  for (const auto& receiver : task->responseReceivers()) {
    if (receiver) receiver->setDelegate(std::weak_ptr<ZVBLEResponseReceiverDelegate>(task));
  }
  return task;
}

void ZVBLESetDateAndTimeRequestAsyncTask::run(ZVAsyncTaskCompletion completion) {
  if (isCancelled()) return;
  auto task = std::static_pointer_cast<ZVBLESetDateAndTimeRequestAsyncTask>(shared_from_this());
  platform::DispatchQueue::main()->asyncAfter(requestDelay_, [task, completion = std::move(completion)]() mutable {
    // The qualified call reaches the base version; a virtual call would come back here and wait
    // again.
    task->ZVBLECameraRequestAsyncTask::run(std::move(completion));
  });
}
