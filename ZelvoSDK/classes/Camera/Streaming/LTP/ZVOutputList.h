#pragma once
// The outputs of a stream stage. The list is replaced as a whole (copy on write) inside a barrier
// of the stage's concurrent output queue and read in place inside that queue's ordinary blocks,
// so attaching or detaching never overlaps a delivery, and a delivery neither locks nor
// allocates. Any thread may attach, detach or deliver; a delivery runs on the caller's thread
// and must not attach or detach (the barrier would wait for it).

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

template <class Entry>
class ZVOutputList {
 public:
  using Entries = std::vector<Entry>;

  explicit ZVOutputList(std::string queueLabel)
      : queue_(platform::DispatchQueue::createConcurrent(std::move(queueLabel))),
        entries_(std::make_shared<const Entries>()) {}

  // Appends the entry unless it is there already; gives the number of entries after.
  size_t attach(const Entry& entry) {
    return update([&](Entries& entries) {
      if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
    });
  }
  // Gives the number of entries after.
  size_t detach(const Entry& entry) {
    return update([&](Entries& entries) { std::erase(entries, entry); });
  }
  // Changes a copy of the list in a barrier, then puts it in place; gives the number of entries.
  template <class Change>
  size_t update(Change&& change) {
    size_t count = 0;
    queue_->syncBarrier([&] {
      auto next = std::make_shared<Entries>(*entries_);
      change(*next);
      count = next->size();
      entries_ = std::move(next);
    });
    return count;
  }
  // Calls `visit(entries)` in a barrier, where nothing is being delivered (a reset of every output).
  template <class Visit>
  void exclusive(Visit&& visit) {
    queue_->syncBarrier([&] { visit(*entries_); });
  }
  // Calls `visit(entries)` inside an ordinary block of the queue, on this thread.
  template <class Visit>
  void deliver(Visit&& visit) const {
    // One pointer captured keeps the block inside std::function's own storage: no allocation.
    const std::pair<const ZVOutputList*, Visit*> call{this, &visit};
    queue_->sync([c = &call] { (*c->second)(*c->first->entries_); });
  }

 private:
  const platform::DispatchQueuePtr queue_;
  std::shared_ptr<const Entries> entries_;
};
