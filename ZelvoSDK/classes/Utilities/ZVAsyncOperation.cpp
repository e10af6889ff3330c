#include "ZelvoSDK/classes/Utilities/ZVAsyncOperation.h"

std::shared_ptr<ZVAsyncOperation> ZVAsyncOperation::create(std::shared_ptr<ZVAsyncTask> task) {
  return std::shared_ptr<ZVAsyncOperation>(new ZVAsyncOperation(std::move(task)));
}

void ZVAsyncOperation::main() {
  if (!task_) {
    finish();
    return;
  }
  std::weak_ptr<ZVAsyncOperation> weak = std::static_pointer_cast<ZVAsyncOperation>(shared_from_this());
  task_->runWithCompletion([weak](const std::shared_ptr<ZVAsyncTask>&) {
    // finish() is idempotent, so a cancel that raced the start can't leave the operation
    // executing for ever.
    if (auto self = weak.lock()) self->finish();
  });
}

void ZVAsyncOperation::cancel() {
  platform::Operation::cancel();
  if (task_) task_->cancel();
  if (isExecuting()) finish();
}
