#pragma once
// The nadir correction's kernels: the strip across the seam of the two EAC tracks, from RGB or
// Y/CbCr tracks, as compute passes, and the cube-map shear correction as a render pass with the
// caller's pipeline. Compute pipelines are built on first use; nothing is encoded for an empty
// destination. Used from the thread that encodes the frame.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVNadirKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& dualTrackEACRGBComputePipeline() const { return rgb_; }
  const platform::gpu::ComputePipelineStatePtr& dualTrackEACYCbCrComputePipeline() const { return yCbCr_; }

  // The strip between the normalised columns leftNormal … rightNormal of the bottom track.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& eacTopTexture,
                             const platform::gpu::TexturePtr& eacBottomTexture,
                             const platform::gpu::TexturePtr& destinationTexture,
                             const platform::gpu::BufferPtr& ioriBuffer, float leftNormal, float rightNormal);
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& eacTopTextureY,
                             const platform::gpu::TexturePtr& eacTopTextureCbCr,
                             const platform::gpu::TexturePtr& eacBottomTextureY,
                             const platform::gpu::TexturePtr& eacBottomTextureCbCr,
                             const platform::gpu::TexturePtr& destinationTexture,
                             const platform::gpu::BufferPtr& ioriBuffer, float leftNormal, float rightNormal);
  // The correction of one cube map (front or back) by the 40 correction texels.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                             const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                             const platform::gpu::BufferPtr& vertexBuffer,
                             const platform::gpu::TexturePtr& inputCubeTexture,
                             const platform::gpu::TexturePtr& sheerOffsetTexture,
                             const platform::gpu::BufferPtr& ioriBuffer, float nadirShiftAmount, bool front);

 private:
  platform::gpu::ComputePipelineStatePtr rgb_, yCbCr_;
};
