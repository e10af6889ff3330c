/*
 * Opens a bus connection on a dedicated thread and serves posted tasks and bus messages there in
 * turn. Each round runs the waiting tasks, handles the messages that are pending, then sleeps in
 * poll() on the bus and on an eventfd that other threads write to. The mutex guards just the task
 * queue and the stop flag; the connection is a local of run(), so it needs no lock. The loop ends
 * on stop() or when the connection fails, and teardown follows in both cases.
 */
#include "platform/bluetooth/DBusEventLoop.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/foundation/PrintableText.h"
#include "platform/foundation/SystemLog.h"

namespace platform {

namespace {

void logLine(std::string_view message) { SystemLog::write("platform", "D-Bus", LogType::Error, message); }

// A bus at a Unix socket that is not there is not tried: the library would leak its handle.
bool socketMissing(const std::string& address) {
  std::string path;
  if (address.empty()) {
    const char* system = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (system) return socketMissing(system);
    path = "/run/dbus/system_bus_socket";
  } else if (address.rfind("unix:path=", 0) == 0) {
    // 10 is the length of "unix:path=". In "unix:path=/run/user/1000/bus,guid=ab" the comma is at
    // 28, so 18 characters are taken: "/run/user/1000/bus".
    path = address.substr(10, address.find_first_of(",;") == std::string::npos ? std::string::npos
                                                                                : address.find_first_of(",;") - 10);
  } else {
    // Other kinds of address name no file to look at, so the library gets to try them.
    return false;
  }
  struct stat info {};
  return stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode);
}

std::unique_ptr<sdbus::IConnection> openConnection(const std::string& address) {
  if (socketMissing(address)) {
    logLine("no bus at " + PrintableText::of(address.empty() ? "the system bus" : address, 200));
    return nullptr;
  }
  try {
    if (address.empty()) return sdbus::createSystemBusConnection();
    return sdbus::createSessionBusConnectionWithAddress(address);
  } catch (const sdbus::Error& error) {
    logLine("cannot reach the bus: " + PrintableText::of(error.getMessage()));
  } catch (const std::exception& error) {
    logLine("cannot reach the bus: " + PrintableText::of(error.what()));
  }
  return nullptr;
}

}  // namespace

DBusEventLoop::DBusEventLoop(std::string address, std::function<void(sdbus::IConnection*)> ready, Task teardown)
    : address_(std::move(address)),
      ready_(std::move(ready)),
      teardown_(std::move(teardown)),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void DBusEventLoop::start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

DBusEventLoop::~DBusEventLoop() {
  stop();
  // Closed only after the join, because the thread polls and reads this descriptor until it ends.
  if (wakeFd_ >= 0) close(wakeFd_);
}

void DBusEventLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  if (thread_.joinable()) thread_.join();
}

void DBusEventLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // Tasks posted before start() wait here and run after `ready` has been called.
    tasks_.push_back(std::move(task));
  }
  wake();
}

void DBusEventLoop::wake() {
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  // The result can be ignored: a full counter refuses the write, but then poll() wakes anyway.
  [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
}

void DBusEventLoop::run() {
  auto connection = openConnection(address_);
  if (ready_) ready_(connection.get());
  while (connection) {
    std::deque<Task> tasks;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      // Taken out in one go so that tasks run unlocked and may call post() themselves; what they
      // add waits for the next round.
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) {
      // What the bus or a peer sent is checked where it is read; anything that still throws must
      // not end the loop.
      try {
        task();
      } catch (const std::exception& error) {
        logLine(std::string("task failed: ") + PrintableText::of(error.what()));
      }
    }
    // Handlers guard themselves, so what throws here is the connection itself (the bus went
    // away): end the loop rather than spin on a dead connection or let it end the process.
    try {
      while (connection->processPendingRequest()) {
      }
    } catch (const std::exception& error) {
      logLine(std::string("message handling failed: ") + PrintableText::of(error.what()));
      break;
    }
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      // A task or handler may have posted more work, which goes before sleeping.
      if (!tasks_.empty()) continue;
    }
    sdbus::IConnection::PollData data{};
    try {
      data = connection->getEventLoopPollData();
    } catch (const std::exception& error) {
      logLine(std::string("bus lost: ") + PrintableText::of(error.what()));
      break;
    }
    pollfd fds[2] = {{data.fd, data.events, 0}, {wakeFd_, POLLIN, 0}};
    if (poll(fds, 2, data.getPollTimeout()) < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      uint64_t count = 0;
      // Reading resets the counter however many wakes it holds. Left unread, it would make every
      // later poll() return at once.
      [[maybe_unused]] const auto got = read(wakeFd_, &count, sizeof count);
    }
  }
  // Runs while the connection is still open, since that closes when this function returns. It is
  // skipped when no bus was reached, as nothing was made on it.
  if (connection && teardown_) {
    try {
      teardown_();
    } catch (const std::exception& error) {
      logLine(std::string("teardown failed: ") + PrintableText::of(error.what()));
    }
  }
  {
    std::lock_guard lock(mutex_);
    // The loop may have ended by itself, so post() has to be told to drop later tasks.
    stopping_ = true;
    tasks_.clear();
  }
}

}  // namespace platform
