#pragma once
// The platform main queue and Qt's event loop run as one, on the main thread: each block that
// arrives on the main queue (from any thread) wakes Qt's loop with one posted event, and the
// loop then runs the blocks queued at that moment, so Qt's own events get their turn between
// batches and nothing polls. Timers on the clock keep working: their firings arrive as blocks.
// Made, run and destroyed on the main thread, after the QApplication exists.

#include <memory>

namespace platform {

class QtMainLoop {
 public:
  QtMainLoop();
  ~QtMainLoop();
  QtMainLoop(const QtMainLoop&) = delete;
  QtMainLoop& operator=(const QtMainLoop&) = delete;

  // Qt's loop until stop().
  void run();
  void stop();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace platform
