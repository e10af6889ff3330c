#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter();  // never destroyed: observers may post at exit
  return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, std::shared_ptr<const void> object,
                                                          Callback callback, DispatchQueuePtr queue) {
  std::lock_guard lock(mutex_);
  const Token token = next_++;
  const bool anyObject = object == nullptr;
  entries_.push_back(Entry{token, std::move(name), std::move(object), anyObject,
                           std::make_shared<Callback>(std::move(callback)), std::move(queue)});
  return token;
}

void NotificationCenter::removeObserver(Token token) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const Notification& notification) {
  struct Delivery {
    std::weak_ptr<Callback> callback;
    DispatchQueuePtr queue;
  };
  std::vector<Delivery> deliveries;
  {
    std::lock_guard lock(mutex_);
    // An observer of a sender that is gone can never match again.
    std::erase_if(entries_, [](const Entry& e) { return !e.anyObject && e.object.expired(); });
    for (const Entry& e : entries_) {
      if (!e.name.empty() && e.name != notification.name) continue;
      if (!e.anyObject && (!notification.object || e.object.lock() != notification.object)) continue;
      deliveries.push_back({e.callback, e.queue});
    }
  }
  // The center holds the only strong reference to each callback, so an observer removed before its
  // turn (by an earlier callback, or by another thread) is skipped, and one removed while it runs
  // stays alive until it returns.
  for (Delivery& d : deliveries) {
    if (d.queue) {
      d.queue->async([callback = d.callback, notification] {
        if (auto strong = callback.lock()) (*strong)(notification);
      });
    } else if (auto strong = d.callback.lock()) {
      (*strong)(notification);
    }
  }
}

void NotificationCenter::post(std::string name, std::shared_ptr<const void> object, Value userInfo) {
  post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

}  // namespace platform
