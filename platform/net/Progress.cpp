/*
 * Holds a pair of counts, the cancel and pause flags and their callbacks, all under one mutex.
 * Both count setters end in changeCounts, which stores the pair and tells the observers if the
 * fraction moved. Wherever a callback has to run, it is copied under the lock and called after the
 * lock is released, so it may call back into the same object without deadlock.
 */
#include "platform/net/Progress.h"

#include <algorithm>

namespace platform {

std::shared_ptr<Progress> Progress::create(int64_t totalUnitCount) {
  // std::make_shared could not reach the private constructor. Shared ownership is required, since
  // changeCounts calls shared_from_this().
  return std::shared_ptr<Progress>(new Progress(totalUnitCount));
}

double Progress::fraction(int64_t total, int64_t completed) {
  if (total <= 0) return 0.0;
  // The result is not clamped: 150 completed of 100 gives 1.5.
  return static_cast<double>(completed) / static_cast<double>(total);
}

int64_t Progress::totalUnitCount() const {
  std::lock_guard lock(mutex_);
  return total_;
}

int64_t Progress::completedUnitCount() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

double Progress::fractionCompleted() const {
  std::lock_guard lock(mutex_);
  return fraction(total_, completed_);
}

void Progress::setTotalUnitCount(int64_t count) {
  int64_t completed;
  {
    std::lock_guard lock(mutex_);
    completed = completed_;
  }
  changeCounts(count, completed);
}

void Progress::setCompletedUnitCount(int64_t count) {
  int64_t total;
  {
    std::lock_guard lock(mutex_);
    total = total_;
  }
  changeCounts(total, count);
}

void Progress::changeCounts(int64_t total, int64_t completed) {
  std::vector<std::shared_ptr<Observer>> toCall;
  {
    std::lock_guard lock(mutex_);
    const double before = fraction(total_, completed_);
    total_ = total;
    completed_ = completed;
    // Going from 10 of 100 to 20 of 200 leaves the fraction at 0.1 and calls nobody. While the
    // total is unknown the fraction stays 0, so new completed counts are stored silently.
    if (fraction(total_, completed_) == before) return;
    // Copying the shared pointers keeps each observer alive for the calls below, even if it is
    // removed meanwhile; it then still gets this one call.
    for (const auto& entry : observers_) toCall.push_back(entry.second);
  }
  auto self = shared_from_this();
  for (const auto& observer : toCall) (*observer)(self);
}

bool Progress::isCancellable() const {
  std::lock_guard lock(mutex_);
  return cancellable_;
}

void Progress::setCancellable(bool cancellable) {
  std::lock_guard lock(mutex_);
  cancellable_ = cancellable;
}

bool Progress::isPausable() const {
  std::lock_guard lock(mutex_);
  return pausable_;
}

void Progress::setPausable(bool pausable) {
  std::lock_guard lock(mutex_);
  pausable_ = pausable;
}

void Progress::setCancellationHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  cancellationHandler_ = std::move(handler);
}

void Progress::setPausingHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  pausingHandler_ = std::move(handler);
}

void Progress::setResumingHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  resumingHandler_ = std::move(handler);
}

bool Progress::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool Progress::isPaused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

void Progress::cancel() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    // Nothing clears the flag again, so the handler runs at most once, and a handler set after
    // cancelling is not called.
    if (cancelled_) return;
    cancelled_ = true;
    handler = cancellationHandler_;
  }
  if (handler) handler();
}

void Progress::pause() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    if (paused_ || !pausable_) return;
    paused_ = true;
    handler = pausingHandler_;
  }
  if (handler) handler();
}

void Progress::resume() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    // Unlike pause(), this does not look at pausable_, so paused work can still be resumed after
    // pausing has been switched off.
    if (!paused_) return;
    paused_ = false;
    handler = resumingHandler_;
  }
  if (handler) handler();
}

Progress::Token Progress::addFractionObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  // Tokens count up from 1 and are not handed out twice, so a stale token can't remove a newer
  // observer.
  const Token token = nextToken_++;
  observers_.emplace_back(token, std::make_shared<Observer>(std::move(observer)));
  return token;
}

void Progress::removeFractionObserver(Token token) {
  std::lock_guard lock(mutex_);
  observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [&](const auto& e) { return e.first == token; }),
                   observers_.end());
}

}  // namespace platform
