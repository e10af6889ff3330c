#pragma once
// Gaussian blurs: the 3 × 3 no-mip-map blur and the 5 × 5 blur, each in a full and a half form,
// as compute passes, and the cube-map Gaussian pass of the pyramids as a render pass with the
// caller's pipeline. Compute pipelines are built on first use; nothing is built or encoded for an
// empty destination. Used from the thread that encodes the frame.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVGaussianBlurKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& noMipMapComputePipeline() const { return noMipMap_; }
  const platform::gpu::ComputePipelineStatePtr& noMipMapHalfComputePipeline() const { return noMipMapHalf_; }
  const platform::gpu::ComputePipelineStatePtr& fiveByFiveComputePipeline() const { return fiveByFive_; }
  const platform::gpu::ComputePipelineStatePtr& fiveByFiveHalfComputePipeline() const { return fiveByFiveHalf_; }
  void generateNoMipMapComputePipeline();
  void generateNoMipMapHalfComputePipeline();
  void generateFiveByFiveComputePipeline();
  void generateFiveByFiveHalfComputePipeline();

  // `usingEAC` is bound as one byte at buffer 0.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& inputTexture,
                             const platform::gpu::TexturePtr& destinationTexture, bool usingEAC);
  void halfMethodEncodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                       const platform::gpu::TexturePtr& inputTexture,
                                       const platform::gpu::TexturePtr& destinationTexture, bool usingEAC);
  void encode5x5BlurCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                  const platform::gpu::TexturePtr& inputTexture,
                                  const platform::gpu::TexturePtr& destinationTexture, bool usingEAC);
  void encode5x5HalfBlurCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                      const platform::gpu::TexturePtr& inputTexture,
                                      const platform::gpu::TexturePtr& destinationTexture, bool usingEAC);

  void gaussianCubeEncodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                         const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                         const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                         const platform::gpu::BufferPtr& vertexBuffer,
                                         const platform::gpu::TexturePtr& inputCubeTexture);

 private:
  void encodeBlur(const platform::gpu::CommandBufferPtr& commandBuffer, platform::gpu::ComputePipelineStatePtr& slot,
                  void (ZVGaussianBlurKernel::*generate)(), std::string_view label,
                  const platform::gpu::TexturePtr& input, const platform::gpu::TexturePtr& destination,
                  bool usingEAC);

  platform::gpu::ComputePipelineStatePtr noMipMap_, noMipMapHalf_, fiveByFive_, fiveByFiveHalf_;
};
