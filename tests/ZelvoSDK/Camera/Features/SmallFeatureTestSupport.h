#pragma once
// What the small features' tests share: a delegate call log that checks each call came on the
// main queue, and the status change a test reports to its camera.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"

namespace smallfeaturetest {

class CallLog {
 public:
  // Runs the main queue, then gives the calls made so far.
  std::vector<std::string> take() {
    platform::DispatchQueue::drainMain();
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 protected:
  void add(std::string line) {
    EXPECT_TRUE(platform::DispatchQueue::isMainThread());
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The completion's error code, 0 for none, -1 when it was never called.
struct Outcome {
  int64_t code = -1;
  auto completion() {
    return [this](platform::ErrorPtr error) { code = error ? error->code() : 0; };
  }
};

// Every command the camera's two senders carried, Wi-Fi first.
inline std::vector<std::shared_ptr<ZVCommand>> sentCommands(const cameratest::WiredCamera& wired) {
  auto commands = wired.wifiSender->commands();
  const auto ble = wired.bleSender->commands();
  commands.insert(commands.end(), ble.begin(), ble.end());
  return commands;
}

}  // namespace smallfeaturetest
