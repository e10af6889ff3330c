/*
 * Keeps one flag per player and reports through the hooks once all are set. An incomplete set runs
 * a timer that ends in a rebuild or, past the limit, in failure. The set must be sized before its
 * members report, as an index outside it is ignored.
 */
#include "OmniraKit/Players/ZVPlayerPairReadiness.h"

#include <algorithm>

#include "platform/dispatch/DispatchQueue.h"

std::shared_ptr<ZVPlayerPairReadiness> ZVPlayerPairReadiness::create(Hooks hooks,
                                                                     std::shared_ptr<platform::Clock> clock) {
  if (!clock) clock = platform::Clock::current();
  return std::shared_ptr<ZVPlayerPairReadiness>(new ZVPlayerPairReadiness(std::move(hooks), std::move(clock)));
}

void ZVPlayerPairReadiness::reset(size_t members) {
  cancel();
  ready_.assign(members, false);
}

void ZVPlayerPairReadiness::restart(size_t members) {
  reset(members);
  rebuilds_ = 0;
}

void ZVPlayerPairReadiness::cancel() {
  if (timer_) timer_->cancel();
  timer_.reset();
}

void ZVPlayerPairReadiness::memberReady(size_t index) {
  if (index >= ready_.size()) return;
  ready_[index] = true;
  // A set of one completes on its first report and so never starts the timer.
  if (std::all_of(ready_.begin(), ready_.end(), [](bool ready) { return ready; })) {
    cancel();
    rebuilds_ = 0;
    if (hooks_.ready) hooks_.ready();
    return;
  }
  // Each report gives the rest of the set another half second.
  cancel();
  timer_ = platform::DispatchTimer::create(platform::DispatchQueue::main(), clock_);
  // The timer belongs to this object, so a strong reference in its handler would keep both alive.
  std::weak_ptr<ZVPlayerPairReadiness> weak = weak_from_this();
  timer_->setHandler([weak] {
    if (const auto self = weak.lock()) self->timedOut();
  });
  timer_->schedule(platform::secondsToDuration(kPairTimeoutSeconds), platform::Clock::Duration{0});
  timer_->resume();
}

void ZVPlayerPairReadiness::timedOut() {
  cancel();
  // The first three time-outs in a row rebuild and the fourth fails; a complete set starts the
  // count again.
  if (rebuilds_ >= kMaxRebuilds) {
    if (hooks_.failed) hooks_.failed();
    return;
  }
  ++rebuilds_;
  if (hooks_.rebuild) hooks_.rebuild();
}
