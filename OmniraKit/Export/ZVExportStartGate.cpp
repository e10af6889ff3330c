/*
 * Both methods decide under the mutex but run the step after releasing it, so the step may call
 * back into the gate.
 */
#include "OmniraKit/Export/ZVExportStartGate.h"

void ZVExportStartGate::open() {
  std::function<void()> step;
  {
    std::lock_guard lock(mutex_);
    if (open_) return;
    open_ = true;
    step = std::move(pending_);
    pending_ = nullptr;
  }
  if (step) step();
}

void ZVExportStartGate::whenOpen(std::function<void()> step) {
  {
    std::lock_guard lock(mutex_);
    if (stepTaken_ || !step) return;
    // Claimed even when the step is only parked, which shuts out a second one.
    stepTaken_ = true;
    if (!open_) {
      pending_ = std::move(step);
      return;
    }
  }
  step();
}

bool ZVExportStartGate::isOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}
