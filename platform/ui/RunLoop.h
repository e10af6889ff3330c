#pragma once
// The main thread's run-loop modes, as far as timers see them: the default mode, and the
// event-tracking mode that holds while a menu is open. Timers added for a mode fire only while
// the run loop is in it. Main thread only.

#include <memory>

namespace platform {

class Timer;

enum class RunLoopMode { Default, EventTracking, Common };

class RunLoop {
 public:
  static RunLoop& main();

  RunLoopMode currentMode() const { return mode_; }
  void setCurrentMode(RunLoopMode mode) { mode_ = mode; }
  // Starts `timer`; its firings that come while the loop is in another mode are skipped.
  void addTimer(const std::shared_ptr<Timer>& timer, RunLoopMode mode);

 private:
  RunLoopMode mode_ = RunLoopMode::Default;
};

}  // namespace platform
