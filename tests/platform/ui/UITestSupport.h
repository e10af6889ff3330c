/*
 * Swaps process-wide state (the current clock, the shared application and the run-loop mode) for
 * each test and clears the clock and application afterwards. A fixture with its own SetUp has to
 * call this one before using `application` or `clock`.
 */
#pragma once
// A fresh shared application with the headless backend and a manual clock, for the UI model's
// tests.

#include <gtest/gtest.h>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessUIBackend.h"
#include "platform/ui/RunLoop.h"

namespace ui_test {

class UITest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = platform::ManualClock::install();
    application = std::make_shared<platform::Application>();
    application->setBackend(backend);
    platform::Application::setShared(application);
    platform::RunLoop::main().setCurrentMode(platform::RunLoopMode::Default);
  }
  void TearDown() override {
    // Queued work runs while the shared application and the manual clock are still in place.
    platform::DispatchQueue::drainMain();
    platform::Application::setShared(nullptr);
    platform::Clock::setCurrent(nullptr);
  }
  void advance(std::chrono::milliseconds delta) {
    // Moving the clock makes timers due; draining the main queue then runs what they queued, so
    // callers see the effects on return.
    clock->advance(delta);
    platform::DispatchQueue::drainMain();
  }

  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<platform::HeadlessUIBackend> backend = std::make_shared<platform::HeadlessUIBackend>();
  std::shared_ptr<platform::Application> application;
};

}  // namespace ui_test
