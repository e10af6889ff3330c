#pragma once
// Tells observers that the host's network configuration changed: an IPv4 address came or went,
// or an interface's link went up or down. The system source watches the kernel; tests use a
// source they fire by hand. Observers run on the source's own thread (the system source's
// watcher thread, or the thread that fires a test source): they hand the news to a queue and
// return. Every method is thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct NetworkChange {
  enum class Kind { Address, Link };
  Kind kind = Kind::Address;
  unsigned interfaceIndex = 0;
  std::string interfaceName;  // empty when the system did not say
};

class NetworkChangeSource {
 public:
  using Observer = std::function<void(const NetworkChange&)>;
  using Token = uint64_t;

  virtual ~NetworkChangeSource() = default;

  // Tokens are never 0. An observer added during a notification hears the next one.
  Token addObserver(Observer observer);
  // Once this returns the observer is never called again, unless it is the caller (an observer
  // may remove itself from inside its own call).
  void removeObserver(Token token);
  size_t observerCount() const;

 protected:
  // Calls every observer with `change`, on the calling thread.
  void notify(const NetworkChange& change);
  // The first observer arrived, or the last one left: a source may start or stop watching.
  virtual void observersChanged(size_t /*count*/) {}

 private:
  struct Entry {
    Token token = 0;
    Observer observer;
    std::recursive_mutex calling;  // held while the observer runs
    bool removed = false;
  };

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
  Token next_ = 1;
};

}  // namespace platform
