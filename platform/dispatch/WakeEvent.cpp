/*
 * Wraps a non-blocking eventfd counter that signal() raises, clear() resets and waitFor() polls
 * beside the caller's descriptor without resetting it.
 */
#include "platform/dispatch/WakeEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeEvent::signal() const {
  const uint64_t one = 1;
  // The write fails when the counter is full, but the descriptor is readable then anyway, so the
  // result can be ignored.
  [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

void WakeEvent::clear() const {
  uint64_t count = 0;
  // One read takes the whole count, so it undoes several signals; with none pending it returns at
  // once.
  [[maybe_unused]] ssize_t n = ::read(fd_, &count, sizeof count);
}

std::optional<short> WakeEvent::waitFor(int descriptor) const {
  for (;;) {
    pollfd fds[2] = {{descriptor, POLLIN, 0}, {fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    // Signalled wins over a descriptor ready at the same time.
    if (fds[1].revents) return std::nullopt;
    // May hold POLLERR or POLLHUP without POLLIN, as poll() reports those unasked.
    return fds[0].revents;
  }
}

}  // namespace platform
