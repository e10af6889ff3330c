/*
 * Watches many expiration dates with one timer. An enqueued result replaces the one waiting under
 * its identifier, the timer is set to the earliest date in the table, and when it fires the lapsed
 * results leave the table and the timer is set again for the rest. Table work runs on the serial
 * queue, while the delegate is called on the main queue. The queued blocks hold the notifier
 * weakly, so pending work does not keep it alive.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResultExpirationNotifier.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResult.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/QueueCheck.h"

namespace {

// A date already past is waited for this long, so the timer never runs with a zero interval.
constexpr double kShortestDelayNanoseconds = 1e6;

}  // namespace

// The constructor is private, so std::make_shared cannot reach it. A shared_ptr owner is needed
// because the methods below call weak_from_this().
std::shared_ptr<ZVBLEScanResultExpirationNotifier> ZVBLEScanResultExpirationNotifier::create() {
  return std::shared_ptr<ZVBLEScanResultExpirationNotifier>(new ZVBLEScanResultExpirationNotifier());
}

ZVBLEScanResultExpirationNotifier::ZVBLEScanResultExpirationNotifier()
    : queue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.scanresult.endoflife.notifier")), timer_(queue_) {}

ZVBLEScanResultExpirationNotifier::~ZVBLEScanResultExpirationNotifier() { timer_.stop(); }

void ZVBLEScanResultExpirationNotifier::enqueueScanResult(const std::shared_ptr<ZVBLEScanResult>& scanResult) {
  if (!scanResult || scanResult->identifier().empty()) return;
  std::weak_ptr<ZVBLEScanResultExpirationNotifier> weak = weak_from_this();
  queue_->async([weak, scanResult] {
    auto self = weak.lock();
    if (!self) return;
    self->scanResults_[scanResult->identifier()] = scanResult;
    self->scheduleNextExpiration();
  });
}

void ZVBLEScanResultExpirationNotifier::scheduleNextExpiration() {
  ZV_DCHECK_ON(queue_);
  if (scanResults_.empty()) return;
  auto next = platform::Clock::TimePoint::max();
  for (const auto& [identifier, result] : scanResults_) next = std::min(next, result->expirationDate());
  // With dates 3 s and 5 s ahead the delay is 3e9 ns. A date 2 s past gives -2e9, which the next
  // line raises to 1e6 ns, or 1 ms.
  const auto delay = std::chrono::duration<double, std::nano>(next - platform::Clock::current()->now()).count();
  const double period = std::max(delay, kShortestDelayNanoseconds);
  if (timer_.isRunning()) {
    timer_.resetDelay(period);
  } else {
    std::weak_ptr<ZVBLEScanResultExpirationNotifier> weak = weak_from_this();
    timer_.start(period, [weak] {
      if (auto self = weak.lock()) self->timerDidFire();
    });
  }
}

void ZVBLEScanResultExpirationNotifier::timerDidFire() {
  ZV_DCHECK_ON(queue_);
  const auto now = platform::Clock::current()->now();
  std::vector<std::shared_ptr<ZVBLEScanResult>> expired;
  for (auto it = scanResults_.begin(); it != scanResults_.end();) {
    // A date equal to now counts as lapsed. The entry is erased before its report is queued, so a
    // later firing does not report it again.
    if (it->second->expirationDate() <= now) {
      expired.push_back(it->second);
      it = scanResults_.erase(it);
    } else {
      ++it;
    }
  }
  // A notifier dropped meanwhile (its scan stopped) reports nothing more.
  std::weak_ptr<ZVBLEScanResultExpirationNotifier> weak = weak_from_this();
  for (const auto& result : expired) {
    platform::DispatchQueue::main()->async([weak, result] {
      auto self = weak.lock();
      if (!self) return;
      if (auto delegate = self->delegate_.lock()) delegate->scanResultDidExpire(result);
    });
  }
  if (scanResults_.empty()) {
    timer_.stop();
  } else {
    scheduleNextExpiration();
  }
}

void ZVBLEScanResultExpirationNotifier::pause() { timer_.stop(); }

// Dates that passed during the pause give a negative delay, raised to 1 ms, so timerDidFire()
// collects them almost at once.
void ZVBLEScanResultExpirationNotifier::resume() {
  std::weak_ptr<ZVBLEScanResultExpirationNotifier> weak = weak_from_this();
  queue_->async([weak] {
    if (auto self = weak.lock()) self->scheduleNextExpiration();
  });
}
