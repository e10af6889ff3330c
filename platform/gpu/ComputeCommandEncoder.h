#pragma once
// Encodes compute work into a command buffer: a pipeline, bindings by index and dispatches. Each
// dispatch copies the bindings as they are then and, when the buffer runs, splits the grid's rows
// over the process's fork-join pool; the kernel gets whole rows. One thread at a time.

#include <memory>
#include <string>

#include "platform/gpu/ArgumentTable.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandEncoder.h"
#include "platform/gpu/ComputePipelineState.h"
#include "platform/gpu/Region.h"

namespace platform::gpu {

class ComputeCommandEncoder : public CommandEncoder {
 public:
  explicit ComputeCommandEncoder(CommandBufferPtr buffer) : CommandEncoder(std::move(buffer), "compute") {}

  void setComputePipelineState(ComputePipelineStatePtr pipeline) { pipeline_ = std::move(pipeline); }
  void setTexture(TexturePtr texture, size_t index) { bindTexture(std::move(texture), index); }
  void setBuffer(BufferPtr buffer, size_t offset, size_t index) { bindBuffer(std::move(buffer), offset, index); }
  void setBytes(const void* bytes, size_t length, size_t index) { bindBytes(bytes, length, index); }

  // A grid of exactly `threads`, in groups of `threadsPerThreadgroup` (the last ones partial).
  void dispatchThreads(Size3 threads, Size3 threadsPerThreadgroup);
  // `threadgroups` whole groups: the grid may run past the destination's edge.
  void dispatchThreadgroups(Size3 threadgroups, Size3 threadsPerThreadgroup);

  // Runs `kernel` over every row of `grid` on the fork-join pool; the kernel's failure, or a
  // throw, comes back as the answer.
  static std::string runGrid(const ComputeKernel& kernel, const ArgumentTable& arguments, Size3 grid);

 private:
  void dispatch(Size3 grid, Size3 group, std::string description);

  ComputePipelineStatePtr pipeline_;
};

}  // namespace platform::gpu
