/*
 * Passes each tick from a private queue to the poller's queue, using shared state that the queued
 * blocks keep alive even after the timer object is gone.
 */
#include "ZelvoSDK/classes/Camera/Status/ZVStatusPollTimer.h"

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

ZVStatusPollTimer::ZVStatusPollTimer(platform::DispatchQueuePtr timerQueue)
    : timerQueue_(std::move(timerQueue)),
      tickQueue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.status.updater.tick")),
      timer_(tickQueue_) {}

ZVStatusPollTimer::~ZVStatusPollTimer() { timer_.stop(); }

void ZVStatusPollTimer::start(double period, std::function<void()> poll) {
  state_->running.store(true);
  auto shared = std::make_shared<std::function<void()>>(std::move(poll));
  timer_.start(period, [state = state_, queue = timerQueue_, shared] {
    // One poll waiting on the timer queue stands for every tick until it starts.
    if (state->pollPending.exchange(true)) return;
    queue->async([state, shared] {
      // Cleared before the poll runs, so a tick during it can queue one more. With a 500 ms period
      // and a poll running from 500 to 2200, the tick at 1000 queues a poll and those at 1500 and
      // 2000 are dropped.
      state->pollPending.store(false);
      if (!state->permit.wait(platform::Clock::Duration::zero())) {
        ZVLOG(ZVLOG_ZelvoSDK_WiFi_Status_Updater, ZVSDKLogLevelDebug, "waiting on status semaphore");
        return;
      }
      // stop() gave a permit back for the one this poll holds.
      if (!state->running.load()) return;
      (*shared)();
      state->permit.signal();
    });
  });
}

void ZVStatusPollTimer::stop() {
  // Cleared first, so a poll still queued ends without calling its function unless start() runs
  // again before it.
  state_->running.store(false);
  timer_.stop();
  state_->permit.signal();
}

bool ZVStatusPollTimer::isRunning() const { return timer_.isRunning(); }

void ZVStatusPollTimer::resetDelay(double period) { timer_.resetDelay(period); }
