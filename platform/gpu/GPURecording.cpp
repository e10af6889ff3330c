/*
 * Keeps passes in the order they were added, under one lock; readers get a copy that later changes
 * don't touch.
 */
#include "platform/gpu/GPURecording.h"

namespace platform::gpu {

void GPURecording::add(RecordedPass pass) {
  std::lock_guard lock(mutex_);
  passes_.push_back(std::move(pass));
}

std::vector<RecordedPass> GPURecording::passes() const {
  std::lock_guard lock(mutex_);
  return passes_;
}

void GPURecording::clear() {
  std::lock_guard lock(mutex_);
  passes_.clear();
}

}  // namespace platform::gpu
