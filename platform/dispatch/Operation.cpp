/*
 * Takes an operation from waiting to finished exactly once, whether main() ran or a cancel came
 * first. The flags change under mutex_, while main() and the callbacks run outside it, so they may
 * call back into the operation.
 */
#include "platform/dispatch/Operation.h"

namespace platform {

void Operation::cancel() {
  cancelled_.store(true);
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hook = onCancelled_;
  }
  if (hook) hook();
}

void Operation::setCompletionBlock(std::function<void()> block) {
  std::lock_guard<std::mutex> lock(mutex_);
  completion_.swap(block);
}

void Operation::start() {
  bool run;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (executing_.load() || finished_.load()) return;
    run = !cancelled_.load();
    executing_.store(run);
  }
  if (!run) {
    finish();
    return;
  }
  main();
  if (!isAsynchronous()) finish();
}

void Operation::finish() {
  std::function<void()> completion;
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_.load()) return;
    executing_.store(false);
    finished_.store(true);
    // Emptying the members under the lock means each callback is taken once, and its captures go
    // when finish() returns.
    completion.swap(completion_);
    hook.swap(onFinished_);
    onCancelled_ = nullptr;
  }
  if (completion) completion();
  if (hook) hook();
}

}  // namespace platform
