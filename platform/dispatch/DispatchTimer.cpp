/*
 * Turns clock deadlines into handler runs on a queue. schedule() and resume() may come in either
 * order: the later one calls arm(), which books one call on the clock, and for a repeating timer
 * fire() books the next before it submits the handler. The booked calls and queued blocks capture
 * weak references, so a pending one doesn't keep the timer alive. mutex_ is released while the
 * handler runs.
 */
#include "platform/dispatch/DispatchTimer.h"

#include <algorithm>
#include <utility>

namespace platform {

std::shared_ptr<DispatchTimer> DispatchTimer::create(DispatchQueuePtr queue, std::shared_ptr<Clock> clock) {
  if (!queue) queue = DispatchQueue::global();
  if (!clock) clock = Clock::current();
  return std::shared_ptr<DispatchTimer>(new DispatchTimer(std::move(queue), std::move(clock)));
}

DispatchTimer::DispatchTimer(DispatchQueuePtr queue, std::shared_ptr<Clock> clock)
    : queue_(std::move(queue)), clock_(std::move(clock)) {}

DispatchTimer::~DispatchTimer() {
  if (token_) clock_->cancel(token_);
}

void DispatchTimer::setHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) return;
  // The old handler leaves in the parameter, which outlives the lock, so its captures are released
  // unlocked.
  handler_.swap(handler);
}

void DispatchTimer::schedule(Clock::Duration start, Clock::Duration interval) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) return;
  deadline_ = addSaturating(clock_->now(), start);
  interval_ = interval > Clock::Duration::zero() ? interval : Clock::Duration::zero();
  scheduled_ = true;
  ++generation_;  // a firing of the old programme already under way is dropped
  if (token_) {
    clock_->cancel(token_);
    token_ = 0;
  }
  if (resumed_) arm();
}

void DispatchTimer::resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (resumed_ || cancelled_) return;
  resumed_ = true;
  if (scheduled_) arm();
}

void DispatchTimer::cancel() {
  std::function<void()> handler;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cancelled_) {
      cancelled_ = true;
      scheduled_ = false;
      if (token_) {
        clock_->cancel(token_);
        token_ = 0;
      }
      handler.swap(handler_);
    }
    // Waiting inside the handler would be waiting for itself, since its own thread id stays in
    // running_ until it returns.
    const bool fromHandler =
        std::find(running_.begin(), running_.end(), std::this_thread::get_id()) != running_.end();
    const bool fromOwnSerialQueue = !queue_->isConcurrent() && queue_->isCurrent();
    if (!fromHandler && !fromOwnSerialQueue) idle_.wait(lock, [this] { return running_.empty(); });
  }
  // `handler` and what it captured are released here, unlocked.
}

bool DispatchTimer::isCancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

// Call with mutex_ held. The captured generation lets fire() drop a call that schedule() has since
// replaced.
void DispatchTimer::arm() {
  token_ = clock_->schedule(deadline_, [weak = weak_from_this(), generation = generation_] {
    if (auto timer = weak.lock()) timer->fire(generation);
  });
}

void DispatchTimer::fire(uint64_t generation) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_ || generation != generation_) return;
    token_ = 0;
    if (interval_ > Clock::Duration::zero()) {
      // Ticks stay on the programme's grid; ticks missed while the process stalled are skipped.
      const auto now = clock_->now();
      auto next = addSaturating(deadline_, interval_);
      // With deadline 100, interval 10 and now 137, next is 110, then 110 + 10 * (27 / 10 + 1) =
      // 140. The + 1 keeps next later than now even when the two are equal.
      if (next <= now) next = addSaturating(next, interval_ * ((now - next) / interval_ + 1));
      deadline_ = next;
      arm();
    } else {
      scheduled_ = false;
    }
  }
  queue_->async([weak = weak_from_this()] {
    auto timer = weak.lock();
    if (!timer) return;
    std::function<void()> handler;
    {
      std::lock_guard<std::mutex> lock(timer->mutex_);
      if (timer->cancelled_ || !timer->handler_) return;
      // A copy, so setHandler() or cancel() can replace the member while this run goes on.
      handler = timer->handler_;
      timer->running_.push_back(std::this_thread::get_id());
    }
    handler();
    {
      std::lock_guard<std::mutex> lock(timer->mutex_);
      timer->running_.erase(std::find(timer->running_.begin(), timer->running_.end(), std::this_thread::get_id()));
    }
    timer->idle_.notify_all();
  });
}

}  // namespace platform
