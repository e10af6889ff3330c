#pragma once
// One D-Bus connection served by a thread of its own. sdbus-c++ connections are not thread-safe,
// so everything that touches the connection, its proxies, objects and match slots runs on that
// thread: post() hands work to it and returns at once. start() starts the thread, which first
// connects (to the system bus when the address is empty, else to the bus at that address), then
// calls `ready` with the connection, or with none when the bus cannot be reached.
// The owner must outlive the work it posts; destroying the loop runs `teardown` on the thread
// (to release what was made on the connection), then closes the connection and joins the thread.
// Never destroy it from its own thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sdbus {
class IConnection;
}

namespace platform {

class DBusEventLoop {
 public:
  using Task = std::function<void()>;

  DBusEventLoop(std::string address, std::function<void(sdbus::IConnection*)> ready, Task teardown);
  ~DBusEventLoop();
  // Once: after the owner has stored the loop where `ready` and the tasks may look for it.
  void start();
  DBusEventLoop(const DBusEventLoop&) = delete;
  DBusEventLoop& operator=(const DBusEventLoop&) = delete;

  // Runs `task` on the loop's thread, after the tasks posted before it. Dropped once the loop
  // stops, or when the bus could not be reached.
  void post(Task task);
  // Stops the thread and joins it (tasks not yet run are dropped); the destructor does the same.
  // The loop stays usable as an object, so work the thread still runs may post to it.
  void stop();
  // Whether the caller runs on the loop's thread.
  bool isLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void run();
  void wake();

  const std::string address_;
  const std::function<void(sdbus::IConnection*)> ready_;
  const Task teardown_;
  int wakeFd_ = -1;
  std::mutex mutex_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform
