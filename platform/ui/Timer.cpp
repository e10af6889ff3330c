#include "platform/ui/Timer.h"

namespace platform {

RunLoop& RunLoop::main() {
  static RunLoop* loop = new RunLoop();  // lives until exit
  return *loop;
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, RunLoopMode mode) {
  if (timer) timer->start(mode);
}

std::shared_ptr<Timer> Timer::create(double interval, bool repeats, Block block, std::any userInfo) {
  return std::shared_ptr<Timer>(new Timer(interval, repeats, std::move(block), std::move(userInfo)));
}

Timer::Timer(double interval, bool repeats, Block block, std::any userInfo)
    : interval_(interval > 0.0001 ? interval : 0.0001),  // NSTimer's floor
      repeats_(repeats),
      block_(std::move(block)),
      userInfo_(std::move(userInfo)) {}

Timer::~Timer() {
  if (source_) source_->cancel();
}

void Timer::start(RunLoopMode mode) {
  if (!valid_ || source_) return;
  mode_ = mode;
  source_ = DispatchTimer::create(DispatchQueue::main());
  // The run loop keeps a scheduled timer alive until it is invalidated.
  source_->setHandler([self = shared_from_this()] { self->fire(); });
  const auto interval = secondsToDuration(interval_);
  source_->schedule(interval, repeats_ ? interval : Clock::Duration::zero());
  source_->resume();
}

void Timer::fire() {
  if (!valid_) return;
  const RunLoopMode current = RunLoop::main().currentMode();
  if (mode_ != RunLoopMode::Common && current != mode_) return;
  if (!repeats_) valid_ = false;
  Block block = block_;
  block(*this);
  if (!valid_) invalidate();
}

void Timer::invalidate() {
  valid_ = false;
  if (source_) {
    source_->cancel();  // releases the handler, and with it the run loop's hold on the timer
    source_ = nullptr;
  }
  block_ = nullptr;
}

}  // namespace platform
