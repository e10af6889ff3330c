#pragma once
// A one-shot meeting point of two events that come on different threads in any order: a run's
// start step and its renderer's readiness. The step runs exactly once, on the thread of whichever
// event comes second; a second step or a second opening does nothing.

#include <functional>
#include <mutex>

class ZVExportStartGate {
 public:
  // The renderer can take frames.
  void open();
  // The step to run once the gate is open.
  void whenOpen(std::function<void()> step);
  bool isOpen() const;

 private:
  mutable std::mutex mutex_;
  bool open_ = false;
  bool stepTaken_ = false;
  std::function<void()> pending_;
};
