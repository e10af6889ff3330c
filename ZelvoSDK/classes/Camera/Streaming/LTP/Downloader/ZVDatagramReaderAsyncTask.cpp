/*
 * Runs the start (option_ true) or the stop of a datagram reader as a task and reports its end on
 * the main queue, first to completionHandler_, then to the caller's completion.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVDatagramReaderAsyncTask.h"

#include "platform/dispatch/DispatchQueue.h"

std::shared_ptr<ZVDatagramReaderAsyncTask> ZVDatagramReaderAsyncTask::create(
    std::shared_ptr<ZVLTPDatagramReader> datagramReader, bool option) {
  return std::shared_ptr<ZVDatagramReaderAsyncTask>(new ZVDatagramReaderAsyncTask(std::move(datagramReader), option));
}

void ZVDatagramReaderAsyncTask::runWithCompletion(ZVAsyncTaskCompletion completion) {
  // A weak reference keeps the pending callback from prolonging the task's life; once the task is
  // gone, neither handler runs.
  std::weak_ptr<ZVDatagramReaderAsyncTask> weak = std::static_pointer_cast<ZVDatagramReaderAsyncTask>(shared_from_this());
  auto done = [weak, completion = std::move(completion)](const platform::ErrorPtr& error) {
    if (!weak.lock()) return;
    platform::DispatchQueue::main()->async([weak, completion, error] {
      auto self = weak.lock();
      // Checked on the main queue, so a cancellation made while this block was queued still
      // silences both handlers.
      if (!self || self->cancelled_.load()) return;
      if (self->completionHandler_) self->completionHandler_(error);
      if (completion) completion(self);
    });
  };
  if (!datagramReader_) {
    done(nullptr);
    return;
  }
  if (option_) {
    datagramReader_->startWithCompletionBlock(std::move(done));
  } else {
    datagramReader_->stopWithCompletionBlock(std::move(done));
  }
}
