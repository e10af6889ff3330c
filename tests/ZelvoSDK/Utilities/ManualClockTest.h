#pragma once
// A fixture that installs a manual clock for the test and puts the system clock back afterwards.

#include <gtest/gtest.h>

#include <memory>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"

class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { clock_ = platform::ManualClock::install(); }
  void TearDown() override {
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(platform::Clock::system());
  }

  // Moves the clock on and runs what that put on the main queue.
  void advance(platform::Clock::Duration delta) {
    clock_->advance(delta);
    platform::DispatchQueue::drainMain();
  }

  std::shared_ptr<platform::ManualClock> clock_;
};
