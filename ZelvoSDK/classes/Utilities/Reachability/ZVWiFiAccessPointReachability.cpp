/*
 * Waits for an address by combining a network watcher with an optional timer. Starting stores the
 * completion and finishes at once if the address is already reachable; otherwise a change to
 * reachable and the time-out both lead to stopMonitoring(), which hands out the completion. The
 * mutex guards the completion and the timer.
 */
#include "ZelvoSDK/classes/Utilities/Reachability/ZVWiFiAccessPointReachability.h"

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/dispatch/DispatchQueue.h"

ZVWiFiAccessPointReachability::ZVWiFiAccessPointReachability(std::shared_ptr<ZVNetworkReachability> reachability)
    : reachability_(std::move(reachability)) {}

std::shared_ptr<ZVWiFiAccessPointReachability> ZVWiFiAccessPointReachability::create(const std::string& ipAddress) {
  return std::shared_ptr<ZVWiFiAccessPointReachability>(
      new ZVWiFiAccessPointReachability(ZVNetworkReachability::createWithAddress(ipAddress)));
}

// Cleans up without calling a pending completion.
ZVWiFiAccessPointReachability::~ZVWiFiAccessPointReachability() {
  cancelTimer();
  reachability_->stopMonitoring();
}

bool ZVWiFiAccessPointReachability::isReachable() const {
  return reachability_ &&
         reachability_->currentReachabilityStatus() == ZVNetworkReachability::ZVNetworkReachabilityStatusReachable;
}

void ZVWiFiAccessPointReachability::startMonitoringWithTimeout(double timeout, Completion completionBlock) {
  {
    std::lock_guard lock(mutex_);
    completionBlock_ = std::move(completionBlock);
  }
  // Tested first because the watcher reports only changes, and an address already reachable might
  // bring none.
  if (isReachable()) {
    // Once called, the completion is gone: a later stop calls nothing.
    Completion completion;
    {
      std::lock_guard lock(mutex_);
      completion = std::move(completionBlock_);
      completionBlock_ = nullptr;
    }
    if (completion) completion(*this, nullptr);
    return;
  }
  std::weak_ptr<ZVWiFiAccessPointReachability> weak = weak_from_this();
  // The watcher belongs to this object, so a strong capture would make a cycle that keeps both
  // alive.
  reachability_->setReachabilityStatusChangeBlock([weak](int64_t) {
    auto self = weak.lock();
    if (self && self->isReachable()) self->stopMonitoring();
  });
  reachability_->startMonitoring();
  if (timeout != 0) {
    auto clock = platform::Clock::current();
    std::lock_guard lock(mutex_);
    // A timer left from an earlier start would otherwise end the new wait too soon.
    if (timer_ && timerClock_) timerClock_->cancel(timer_);
    timerClock_ = clock;
    timer_ = clock->scheduleAfter(platform::secondsToDuration(timeout), [weak] {
      platform::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->stopMonitoring();
      });
    });
  }
}

// Takes the lock itself, so callers must not hold it.
void ZVWiFiAccessPointReachability::cancelTimer() {
  std::lock_guard lock(mutex_);
  if (timer_ && timerClock_) timerClock_->cancel(timer_);
  timer_ = 0;
  timerClock_ = nullptr;
}

void ZVWiFiAccessPointReachability::stopMonitoring() {
  cancelTimer();
  reachability_->stopMonitoring();
  Completion completion;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock, so a second stop finds nothing to call, and run after it is
    // released, so the completion may start a new wait.
    completion = std::move(completionBlock_);
    completionBlock_ = nullptr;
  }
  if (!completion) return;
  // Reachability decides the result, so a time-out that lands just after the address came up still
  // reports success.
  if (isReachable()) {
    completion(*this, nullptr);
  } else {
    completion(*this, ZVSDKError::errorWithCode(ZVSDKErrorCodeTimeout,
                                                ZVSDKError::mainBundleLocalizedString(kTimeoutMessage)));
  }
}
