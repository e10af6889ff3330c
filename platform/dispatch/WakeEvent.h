#pragma once
// What a thread blocked in poll() on its own descriptor also watches, so that another thread can
// wake it (to stop, or to look at new work): an event descriptor that signal() makes readable
// until clear(). Any thread; the owner outlives the threads that wait on it.

#include <optional>

namespace platform {

class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  // For a poll() over more descriptors than waitFor() takes; -1 when none could be made.
  int fd() const { return fd_; }
  void signal() const;
  void clear() const;

  // Blocks until `descriptor` has an event (its revents) or this event is signalled (none),
  // whichever comes first; an interrupted wait goes on, a failed one counts as signalled.
  std::optional<short> waitFor(int descriptor) const;

 private:
  int fd_ = -1;
};

}  // namespace platform
