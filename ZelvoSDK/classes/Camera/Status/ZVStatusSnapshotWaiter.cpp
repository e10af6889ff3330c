/*
 * Lets whichever comes first, a completion or the time-out, settle the outcome by setting
 * finished_ under the mutex.
 */
#include "ZelvoSDK/classes/Camera/Status/ZVStatusSnapshotWaiter.h"

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

bool ZVStatusSnapshotWaiter::complete(platform::ErrorPtr error, platform::Value status) {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return false;
    finished_ = true;
    result_ = {std::move(error), std::move(status)};
  }
  // The result is stored before the signal, so a woken waiter finds it filled in.
  done_.signal();
  return true;
}

ZVStatusSnapshotWaiter::Result ZVStatusSnapshotWaiter::wait(platform::Clock::Duration timeout, const std::string& what) {
  if (!done_.wait(timeout)) {
    std::lock_guard lock(mutex_);
    // A completion that lost the race to the time-out still counts.
    if (!finished_) {
      // Makes a later complete() return false and drop its result.
      finished_ = true;
      return {ZVSDKError::errorWithCode(ZVSDKErrorCodeTimeout, what + " timed out"), platform::Value()};
    }
  }
  std::lock_guard lock(mutex_);
  return result_;
}
