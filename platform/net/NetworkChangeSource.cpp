/*
 * Keeps the list of observers and delivers changes to them. mutex_ guards only the list, while
 * each entry's own `calling` lock covers the call to its observer, so observers run without the
 * list locked and may add or remove others.
 */
#include "platform/net/NetworkChangeSource.h"

#include <algorithm>

namespace platform {

NetworkChangeSource::Token NetworkChangeSource::addObserver(Observer observer) {
  auto entry = std::make_shared<Entry>();
  entry->observer = std::move(observer);
  size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    entry->token = next_++;
    // From here on a change may reach the observer, even before the caller has its token.
    entries_.push_back(entry);
    count = entries_.size();
  }
  if (count == 1) observersChanged(count);
  return entry->token;
}

void NetworkChangeSource::removeObserver(Token token) {
  std::shared_ptr<Entry> entry;
  size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->token == token; });
    if (it == entries_.end()) return;
    entry = *it;
    entries_.erase(it);
    count = entries_.size();
  }
  {
    // Waits for a call in progress on another thread; the observer's own thread passes through.
    std::lock_guard calling(entry->calling);
    // notify() tests this under the same lock, so a list it copied earlier can't start a call
    // after the removal.
    entry->removed = true;
  }
  if (count == 0) observersChanged(count);
}

size_t NetworkChangeSource::observerCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void NetworkChangeSource::notify(const NetworkChange& change) {
  std::vector<std::shared_ptr<Entry>> entries;
  {
    std::lock_guard lock(mutex_);
    entries = entries_;
  }
  for (const auto& entry : entries) {
    std::lock_guard calling(entry->calling);
    if (!entry->removed && entry->observer) entry->observer(change);
  }
}

}  // namespace platform
