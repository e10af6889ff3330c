#pragma once
// Named notifications within the process. post() delivers synchronously on the posting thread to
// every matching observer, in registration order; an observer registered with a queue gets the
// notification submitted to that queue instead. An observer may remove itself or others from
// inside a callback. Thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"

namespace platform {

struct Notification {
  std::string name;
  std::shared_ptr<const void> object;  // the sender, compared by identity; may be null
  Value userInfo;                      // dictionary or null
};

class NotificationCenter {
 public:
  using Token = uint64_t;
  using Callback = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // Observes `name` (every name when empty) from `object` (every sender when null).
  Token addObserver(std::string name, std::shared_ptr<const void> object, Callback callback,
                    DispatchQueuePtr queue = nullptr);
  void removeObserver(Token token);
  void post(const Notification& notification);
  void post(std::string name, std::shared_ptr<const void> object = nullptr, Value userInfo = {});

 private:
  struct Entry {
    Token token;
    std::string name;
    std::weak_ptr<const void> object;
    bool anyObject;
    std::shared_ptr<Callback> callback;
    DispatchQueuePtr queue;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  Token next_ = 1;
};

}  // namespace platform
