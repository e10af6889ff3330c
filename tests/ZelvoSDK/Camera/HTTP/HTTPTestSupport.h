#pragma once
// Shared by the HTTP transport tests: a manual clock in force, the SDK's log switched on at Trace
// with every line recorded, and waits on the main queue (real time only as a safety net).

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/UserDefaults.h"

namespace http_test {

inline std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}

inline std::vector<std::string>& logLines() {
  static std::vector<std::string> lines;
  return lines;
}

inline void recordLogLine(const char* component, int32_t, const char*, int32_t, const char* message) {
  std::lock_guard lock(logMutex());
  logLines().push_back(std::string(component ? component : "") + ": " + message);
}

// While it lives, the SDK's log is on at Trace for every component and each line is recorded;
// then the default writer is back and the log off. Made before the test's own set-up, so that
// what the set-up logs is recorded too.
class VerboseLog {
 public:
  VerboseLog() {
    ZVSDKLog::loggingQueue()->syncBarrier([] {});
    platform::UserDefaults::useInMemoryStandard();
    ZVSDKLog::setEnable(true);
    ZVSDKLog::setLevel(ZVSDKLogLevelTrace, ZVSDKLog::numberOfComponents());
    {
      std::lock_guard lock(logMutex());
      logLines().clear();
    }
    ZVSDKLog::setLogHandler(&recordLogLine);
  }
  ~VerboseLog() {
    ZVSDKLog::loggingQueue()->syncBarrier([] {});
    ZVSDKLog::setLogHandler(nullptr);
    ZVSDKLog::setEnable(false);
  }
  VerboseLog(const VerboseLog&) = delete;
  VerboseLog& operator=(const VerboseLog&) = delete;

  // The lines so far, once the log's queue has written what it holds.
  static std::vector<std::string> lines() {
    ZVSDKLog::loggingQueue()->syncBarrier([] {});
    std::lock_guard lock(logMutex());
    return logLines();
  }
};

// Fails the test for every recorded line that holds `secret`, as text or as hexadecimal digits
// (either case, spaces ignored; the first four bytes are enough to tell).
inline void expectNoLogLineHolds(const std::string& secret) {
  std::string hex;
  for (unsigned char c : secret) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  const std::vector<std::string> logged = VerboseLog::lines();
  ASSERT_FALSE(logged.empty());
  for (const auto& line : logged) {
    EXPECT_EQ(line.find(secret), std::string::npos) << line;
    std::string compact;
    for (char c : line) {
      if (c != ' ') compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(compact.find(hex.substr(0, 8)), std::string::npos) << line;
  }
}

class HTTPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = platform::ManualClock::install();
    log_.emplace();
  }

  void TearDown() override {
    // Blocks still queued for the main queue belong to this test.
    platform::DispatchQueue::drainMain();
    log_.reset();
    platform::Clock::setCurrent(platform::Clock::system());
  }

  // Runs the main queue until `predicate` holds. The real-time net only ends a run that hangs: it
  // is wide for slow builds (ThreadSanitizer on a loaded machine), and costs nothing otherwise.
  static bool waitMain(const std::function<bool()>& predicate) {
    return platform::DispatchQueue::runMainUntil(predicate, std::chrono::seconds(60));
  }

  static std::vector<std::string> loggedLines() {
    std::lock_guard lock(logMutex());
    return logLines();
  }

  std::shared_ptr<platform::ManualClock> clock;

 private:
  std::optional<VerboseLog> log_;
};

}  // namespace http_test
