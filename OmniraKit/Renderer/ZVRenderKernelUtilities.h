#pragma once
// Thread-group sizes and the dispatch form of the renderer's compute passes: groups one execution
// width wide and as tall as the pipeline allows; an exact grid where the device supports it and
// the destination is at least one group tall, whole groups otherwise (kernels then leave the
// threads past the edge alone). Class operations only; any thread.

#include <cstdint>

#include "platform/gpu/ComputeCommandEncoder.h"
#include "platform/gpu/ComputePipelineState.h"
#include "platform/gpu/Device.h"

class ZVRenderKernelUtilities {
 public:
  // The dispatch the rule chooses: an exact grid of `size` threads, or `size` thread groups.
  struct Dispatch {
    bool threads = false;
    platform::gpu::Size3 size;
    platform::gpu::Size3 threadsPerThreadgroup;
    bool operator==(const Dispatch&) const = default;
  };

  // YES when the device supports macOS GPU family 1 version 3 (feature set 10003); NO for none.
  static bool checkForDispatchThreadsSupportForDevice(const platform::gpu::DevicePtr& device);

  // For a pipeline's execution width and thread limit, a destination of width × height × depth.
  // None (a zero grid) for a destination with no texel.
  static Dispatch dispatchFor(uint32_t threadExecutionWidth, uint32_t maxTotalThreadsPerThreadgroup, uint64_t width,
                              uint64_t height, uint32_t depth, bool dispatchThreadsSupport);

  // Encodes the dispatch over a width × height destination; nothing for an empty one.
  static void dispatchCommandEncoder(platform::gpu::ComputeCommandEncoder& encoder,
                                     const platform::gpu::ComputePipelineState& pipeline, uint64_t width,
                                     uint64_t height, bool dispatchThreadsSupport);
  // The same over the six faces of a cube of face size `size`.
  static void dispatchCommandEncoder(platform::gpu::ComputeCommandEncoder& encoder,
                                     const platform::gpu::ComputePipelineState& pipeline, uint64_t size,
                                     bool dispatchThreadsSupport);
};
