#include "platform/dispatch/DispatchSignalSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

#include "platform/dispatch/WakeEvent.h"

namespace platform {

namespace {

constexpr int kMaxSignal = 65;
// One more than the write end of the pipe of the source that watches each signal; 0 for none
// (zero-initialised before any constructor runs, so a signal is safe to take at any time).
std::atomic<int> gPipeFor[kMaxSignal];
std::mutex gRegistry;

void onSignal(int signal) {
  const int saved = errno;
  if (signal > 0 && signal < kMaxSignal) {
    const int fd = gPipeFor[signal].load(std::memory_order_relaxed) - 1;
    if (fd >= 0) {
      const unsigned char byte = static_cast<unsigned char>(signal);
      [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
    }
  }
  errno = saved;
}

}  // namespace

struct DispatchSignalSource::State {
  std::vector<int> signals;
  std::vector<struct sigaction> previous;
  DispatchQueuePtr queue;
  std::mutex mutex;  // guards handler against cancel()
  Handler handler;
  int readFd = -1;
  int writeFd = -1;
  WakeEvent stop;
  std::thread watcher;
  std::atomic<bool> cancelled{false};
};

std::shared_ptr<DispatchSignalSource> DispatchSignalSource::create(std::vector<int> signals, DispatchQueuePtr queue,
                                                                   Handler handler) {
  auto state = std::make_shared<State>();
  if (state->stop.fd() < 0) return nullptr;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  state->readFd = fds[0];
  state->writeFd = fds[1];
  state->queue = queue ? std::move(queue) : DispatchQueue::main();
  state->handler = std::move(handler);
  {
    std::lock_guard lock(gRegistry);
    for (int signal : signals) {
      if (signal <= 0 || signal >= kMaxSignal || gPipeFor[signal].load() != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return nullptr;
      }
    }
    for (int signal : signals) {
      gPipeFor[signal].store(state->writeFd + 1);
      struct sigaction action {};
      action.sa_handler = onSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      struct sigaction old {};
      ::sigaction(signal, &action, &old);
      state->signals.push_back(signal);
      state->previous.push_back(old);
    }
  }
  std::weak_ptr<State> weak = state;
  const int readFd = state->readFd;
  // The source joins the watcher before the state, and its stop event, can go.
  const WakeEvent* stop = &state->stop;
  state->watcher = std::thread([weak, readFd, stop] {
    while (stop->waitFor(readFd)) {
      unsigned char byte = 0;
      while (::read(readFd, &byte, 1) == 1) {
        auto state = weak.lock();
        if (!state) return;
        state->queue->async([weak, signal = static_cast<int>(byte)] {
          auto state = weak.lock();
          if (!state) return;
          std::lock_guard lock(state->mutex);
          if (!state->cancelled && state->handler) state->handler(signal);
        });
      }
    }
  });
  return std::shared_ptr<DispatchSignalSource>(new DispatchSignalSource(std::move(state)));
}

DispatchSignalSource::~DispatchSignalSource() {
  cancel();
  state_->stop.signal();
  if (state_->watcher.joinable()) state_->watcher.join();
  for (int fd : {state_->readFd, state_->writeFd}) ::close(fd);
}

void DispatchSignalSource::cancel() {
  {
    std::lock_guard lock(gRegistry);
    for (size_t i = 0; i < state_->signals.size(); ++i) {
      ::sigaction(state_->signals[i], &state_->previous[i], nullptr);
      gPipeFor[state_->signals[i]].store(0);
    }
    state_->signals.clear();
    state_->previous.clear();
  }
  // A handler running on another thread finishes first; one queued later sees the flag.
  if (state_->queue->isCurrent()) {
    state_->cancelled = true;  // called from the handler itself, or beside it on its own queue
    return;
  }
  std::lock_guard lock(state_->mutex);
  state_->cancelled = true;
}

}  // namespace platform
