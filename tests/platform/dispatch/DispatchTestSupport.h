#pragma once
// Helpers for the dispatch tests: a fixture with a manual clock installed, a one-way gate, a
// thread-safe event log and a bounded wait. Real time appears only as a guard against a hang: the
// waits return as soon as their condition holds.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ManualClock.h"

namespace dispatch_test {

inline constexpr std::chrono::seconds kGuard{10};

class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, kGuard, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class EventLog {
 public:
  void add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// Spins (yielding) until `condition` holds; false if it still fails after the guard.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { clock = platform::ManualClock::install(); }
  void TearDown() override { platform::Clock::setCurrent(nullptr); }

  std::shared_ptr<platform::ManualClock> clock;
};

}  // namespace dispatch_test
