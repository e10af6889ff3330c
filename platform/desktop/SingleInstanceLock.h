#pragma once
// One running copy of a program per user: an advisory lock (flock) on "<name>.lock" in the user's
// runtime folder ($XDG_RUNTIME_DIR/zelvo, else a private folder under /tmp), held for as long as
// the lock object lives. The kernel drops it when the process ends, however it ends, so a crash
// never leaves a stale lock behind. Any thread.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"

namespace platform {

class SingleInstanceLock {
 public:
  // The lock, or null when another process holds it (`alreadyRunning` set) or the lock file
  // can't be made (`error` set).
  static std::unique_ptr<SingleInstanceLock> acquire(const std::filesystem::path& file, bool* alreadyRunning,
                                                     ErrorPtr* error = nullptr);
  // "$XDG_RUNTIME_DIR/zelvo/<program>.lock", or "/tmp/zelvo-<uid>/<program>.lock".
  static std::filesystem::path defaultFile(const std::string& program);

  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

 private:
  explicit SingleInstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
