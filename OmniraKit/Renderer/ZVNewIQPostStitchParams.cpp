/*
 * Builds the white-balance block while holding the mutex, so `make` must not call this object's
 * accessors.
 */
#include "OmniraKit/Renderer/ZVNewIQPostStitchParams.h"

platform::gpu::BufferPtr ZVNewIQPostStitchParams::ensureAwbParamsBuffer(const std::function<BufferPtr()>& make) {
  std::lock_guard lock(mutex_);
  if (!awbParamsBuffer_ && make) awbParamsBuffer_ = make();
  return awbParamsBuffer_;
}
