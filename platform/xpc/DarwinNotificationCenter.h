#pragma once
// Notifications by name between processes, in the manner of the Darwin notify centre: no payload,
// no sender, delivered to every observer of the name in any process that shares the directory.
// Each centre that observes binds one datagram socket in the directory; post() sends the name to
// every socket there and removes the ones whose owner is gone. The directory is made private to
// its user (0700) unless it already exists owned by that user or by root and closed to others
// (0700, or sticky); one owned by anybody else, open to others, or a symbolic link, is refused. Thread-safe; callbacks run on the queue given when
// observing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/WakeEvent.h"
#include "platform/foundation/Error.h"
#include "platform/xpc/UnixSocket.h"

namespace platform {

class DarwinNotificationCenter {
 public:
  using Token = uint64_t;
  using Callback = std::function<void(const std::string& name)>;

  static constexpr size_t kMaxNameLength = 255;

  explicit DarwinNotificationCenter(std::filesystem::path directory);
  ~DarwinNotificationCenter();
  DarwinNotificationCenter(const DarwinNotificationCenter&) = delete;
  DarwinNotificationCenter& operator=(const DarwinNotificationCenter&) = delete;

  // "$XDG_RUNTIME_DIR/zelvo-notify", or "/tmp/zelvo-notify-<uid>" without a runtime directory.
  static std::filesystem::path defaultDirectory();

  const std::filesystem::path& directory() const { return directory_; }

  // 0 with `error` set when the centre can't listen (a bad directory).
  Token addObserver(std::string name, Callback callback, DispatchQueuePtr queue, ErrorPtr* error = nullptr);
  // Removing the last observer closes and removes this centre's socket.
  void removeObserver(Token token);
  // Delivers `name` to every observing centre, this one included. An error only when the
  // directory can't be used or the name is empty or too long; observers gone are not errors.
  [[nodiscard]] ErrorPtr post(std::string_view name);

 private:
  struct Observer {
    Token token;
    std::string name;
    std::shared_ptr<Callback> callback;
    DispatchQueuePtr queue;
  };

  [[nodiscard]] ErrorPtr prepareDirectory() const;
  [[nodiscard]] ErrorPtr startListening();
  void stopListening(std::unique_lock<std::mutex>& lock);
  void receiveLoop(int fd);  // the socket outlives the loop: stopListening joins it first
  void deliver(const std::string& name);

  const std::filesystem::path directory_;
  std::mutex mutex_;
  std::vector<Observer> observers_;
  Token next_ = 1;
  UnixSocket socket_;
  std::filesystem::path socketPath_;
  WakeEvent wake_;
  std::thread receiver_;
};

}  // namespace platform
