#pragma once
// The stitch mask: the front lens's weight per direction, drawn into the six faces of a cube
// target by one render pass with the caller's pipeline, or computed over a 2-D equirectangular
// destination (a hard seam, or one feathered across the seam band). Compute pipelines are built
// on first use; nothing is encoded for an empty destination. Used from the encoding thread.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVCreateMaskKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& singleMaskComputePipeline() const { return singleMask_; }
  void setSingleMaskComputePipeline(platform::gpu::ComputePipelineStatePtr p) { singleMask_ = std::move(p); }
  const platform::gpu::ComputePipelineStatePtr& featherMaskComputePipeline() const { return featherMask_; }
  void setFeatherMaskComputePipeline(platform::gpu::ComputePipelineStatePtr p) { featherMask_ = std::move(p); }
  void generateSingleMaskComputePipeline();
  void generateFeatherMaskComputePipeline();

  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                             const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                             const platform::gpu::BufferPtr& vertexBuffer);
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& destinationTexture);
  void encodeFeatherMaskToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                        const platform::gpu::TexturePtr& destinationTexture);

 private:
  platform::gpu::ComputePipelineStatePtr singleMask_, featherMask_;
};
