#pragma once
// Encodes a render pass into a command buffer. The attachments marked Clear are cleared when the
// pass starts. A draw is one full-screen quad (a 4-vertex triangle strip from the vertex buffer at
// index 0: x, y, u, v floats per vertex): the pipeline's fragment function runs once for every
// texel of the attachments, which share one size, and writes every attachment (all six faces of a
// cube target in one pass), with the quad's texture coordinates interpolated at texel centres
// (y = +1 is row 0, as on the GPU). Rows are split over the fork-join pool; the first draw clears
// the attachments band by band just before drawing each band (not at all when its function writes
// every texel). One thread at a time.

#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/ArgumentTable.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandEncoder.h"
#include "platform/gpu/DepthStencilState.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/RenderPipelineState.h"

namespace platform::gpu {

enum class PrimitiveType : uint32_t { Point = 0, Line = 1, LineStrip = 2, Triangle = 3, TriangleStrip = 4 };

class RenderCommandEncoder : public CommandEncoder {
 public:
  RenderCommandEncoder(CommandBufferPtr buffer, const RenderPassDescriptor& descriptor);

  void setRenderPipelineState(RenderPipelineStatePtr pipeline) { pipeline_ = std::move(pipeline); }
  void setDepthStencilState(DepthStencilStatePtr state) { depthStencil_ = std::move(state); }
  void setVertexBuffer(BufferPtr buffer, size_t offset, size_t index);
  void setFragmentTexture(TexturePtr texture, size_t index) { bindTexture(std::move(texture), index); }
  void setFragmentBuffer(BufferPtr buffer, size_t offset, size_t index) { bindBuffer(std::move(buffer), offset, index); }
  void setFragmentBytes(const void* bytes, size_t length, size_t index) { bindBytes(bytes, length, index); }
  void drawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount);

 private:
  RenderPassDescriptor descriptor_;
  RenderPipelineStatePtr pipeline_;
  DepthStencilStatePtr depthStencil_;
  ArgumentTable vertex_;
  // Attachment clearing folded into the first draw
  struct PendingClears {
    std::vector<RenderPassColorAttachment> attachments;
    bool takenByDraw = false;  // set while encoding, read when the pass runs
  };
  std::shared_ptr<PendingClears> pendingClears_;
};

}  // namespace platform::gpu
