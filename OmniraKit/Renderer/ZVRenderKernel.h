#pragma once
// The base of every compute-kernel wrapper: the device, the shader library and the
// dispatch-threads flag, with what every wrapper does the same way: a pipeline built on first use
// from a library function (one log line when that fails, the pipeline then stays empty), and a
// compute pass that waits on its fences, binds textures and buffers at consecutive indices in the
// order given, dispatches over its destination, updates its fences and is labelled; nothing is
// encoded for a destination of zero width or height. Render passes are the caller's pipeline and
// quad, fragment textures and buffers at consecutive indices, and one 4-vertex triangle strip. A
// wrapper is used from one queue at a time.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/ComputePipelineState.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Fence.h"
#include "platform/gpu/Library.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/RenderPipelineState.h"

class ZVRenderKernel {
 public:
  ZVRenderKernel(platform::gpu::DevicePtr device, platform::gpu::LibraryPtr library, bool dispatchThreadsSupport)
      : device_(std::move(device)), library_(std::move(library)), dispatchThreadsSupport_(dispatchThreadsSupport) {}
  virtual ~ZVRenderKernel() = default;

  const platform::gpu::DevicePtr& device() const { return device_; }
  const platform::gpu::LibraryPtr& library() const { return library_; }
  bool dispatchThreadsSupport() const { return dispatchThreadsSupport_; }

  // A buffer argument: a buffer at offset 0, or a small value passed by value with its own length.
  struct Argument {
    platform::gpu::BufferPtr buffer;
    std::vector<uint8_t> bytes;
    static Argument of(platform::gpu::BufferPtr buffer) { return {std::move(buffer), {}}; }
    template <class T>
    static Argument value(const T& v) {
      const auto* p = reinterpret_cast<const uint8_t*>(&v);
      return {nullptr, std::vector<uint8_t>(p, p + sizeof(T))};
    }
  };

 protected:
  // The pipeline in `slot`, built from `functionName` the first time; on failure logs
  // `failureFormat` with "%@" replaced by the error and leaves the slot empty (tried again later).
  const platform::gpu::ComputePipelineStatePtr& pipeline(platform::gpu::ComputePipelineStatePtr& slot,
                                                         std::string_view functionName,
                                                         std::string_view failureFormat) const;

  // Whether a compute pass into `destination` is encoded at all (a texel to write).
  static bool hasTexels(const platform::gpu::TexturePtr& destination) {
    return destination && destination->width() != 0 && destination->height() != 0;
  }

  // One compute pass over a width × height destination (a cube: `cubeFaceSize` non-zero).
  void encodeCompute(const platform::gpu::CommandBufferPtr& commandBuffer, std::string_view label,
                     const platform::gpu::ComputePipelineStatePtr& pipeline,
                     std::initializer_list<platform::gpu::TexturePtr> textures, std::initializer_list<Argument> buffers,
                     const std::vector<platform::gpu::FencePtr>* fences, uint64_t width, uint64_t height,
                     uint64_t cubeFaceSize = 0) const;

  // One render pass on `passDescriptor`: the pipeline, the quad at vertex index 0, the fragment
  // textures and buffers, a 4-vertex triangle strip. Nothing without a command buffer or pass.
  void encodeRender(const platform::gpu::CommandBufferPtr& commandBuffer,
                    const platform::gpu::RenderPassDescriptorPtr& passDescriptor, std::string_view label,
                    const platform::gpu::RenderPipelineStatePtr& pipeline, const platform::gpu::BufferPtr& vertexBuffer,
                    std::initializer_list<platform::gpu::TexturePtr> textures,
                    std::initializer_list<Argument> buffers) const;

 private:
  platform::gpu::DevicePtr device_;
  platform::gpu::LibraryPtr library_;
  bool dispatchThreadsSupport_;
};
