#pragma once
// Told by an older renderer's render buffer when the pass it was handed out for has finished or
// failed (exactly once per hand-out), and when a nadir correction has produced its offsets.
// Called on GPU completion threads, or on the requesting thread for a pass that fails before it
// reaches the GPU.

#include <memory>

#include "platform/foundation/Error.h"
#include "platform/gpu/Buffer.h"

class ZVSphericalNewRenderBuffer;

class ZVSphericalRenderBufferCompletionDelegate {
 public:
  virtual ~ZVSphericalRenderBufferCompletionDelegate() = default;
  virtual void renderBuffer(const std::shared_ptr<ZVSphericalNewRenderBuffer>& buffer,
                            const platform::ErrorPtr& error) = 0;
  virtual void nadirFixBuffer(const platform::gpu::BufferPtr& buffer) = 0;
};
