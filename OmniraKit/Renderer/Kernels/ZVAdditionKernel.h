#pragma once
// The blend of the front and back lens images: the multiband (Laplacian pyramid) blend level by
// level, as compute passes or as cube-map render passes with the caller's pipeline, and the plain
// mask blend. Compute pipelines are built on first use; nothing is built or encoded for an empty
// destination. Used from the thread that encodes the frame.

#include <cstdint>

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVAdditionKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  const platform::gpu::ComputePipelineStatePtr& lowestLaplacianPipeline() const { return lowestLaplacian_; }
  const platform::gpu::ComputePipelineStatePtr& laplacianPipeline() const { return laplacian_; }
  const platform::gpu::ComputePipelineStatePtr& laplacianPipelineIQ8() const { return laplacianIQ8_; }
  const platform::gpu::ComputePipelineStatePtr& noMultibandPipeline() const { return noMultiband_; }
  const platform::gpu::ComputePipelineStatePtr& noMultibandTestLimitedPipeline() const {
    return noMultibandTestLimited_;
  }
  void generateLowestLaplacianPipeline();
  void generateLaplacianPipeline();
  void generateLaplacianPipelineIQ8();
  void generateNoMultibandPipeline();
  void generateNoMultibandTestLimitedPipeline();

  // The smallest level: front, back, mask, destination.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& frontTexture, const platform::gpu::TexturePtr& backTexture,
                             const platform::gpu::TexturePtr& maskTexture,
                             const platform::gpu::TexturePtr& destinationTexture);
  // A larger level: textures 0 to 7, then pyrLevel (int32), useIQB and usingEAC (one byte each) at
  // buffers 0, 1 and 2.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& frontTextureLarge,
                             const platform::gpu::TexturePtr& frontTextureSmall,
                             const platform::gpu::TexturePtr& backTextureLarge,
                             const platform::gpu::TexturePtr& backTextureSmall,
                             const platform::gpu::TexturePtr& maskTexture,
                             const platform::gpu::TexturePtr& inverseToneCurve,
                             const platform::gpu::TexturePtr& lowerLaplacianResult,
                             const platform::gpu::TexturePtr& destinationTexture, int32_t pyrLevel, bool useIQB,
                             bool usingEAC);
  // The same without the tone curve and constants: destination at texture 6.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                             const platform::gpu::TexturePtr& frontTextureLarge,
                             const platform::gpu::TexturePtr& frontTextureSmall,
                             const platform::gpu::TexturePtr& backTextureLarge,
                             const platform::gpu::TexturePtr& backTextureSmall,
                             const platform::gpu::TexturePtr& maskTexture,
                             const platform::gpu::TexturePtr& lowerLaplacianResult,
                             const platform::gpu::TexturePtr& destinationTexture);
  // Mask blend: front, back, mask, destination, then the inverse tone curve at texture 4 and the
  // log-to-linear flag (one byte) at buffer 0.
  void encodeNoMultibandToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                        const platform::gpu::TexturePtr& frontTexture,
                                        const platform::gpu::TexturePtr& backTexture,
                                        const platform::gpu::TexturePtr& maskTexture,
                                        const platform::gpu::TexturePtr& inverseToneCurve, bool logToLinearConversion,
                                        const platform::gpu::TexturePtr& destinationTexture);
  // Mask blend, limited: front, back, mask, destination.
  void encodeNoMultibandToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                        const platform::gpu::TexturePtr& frontTexture,
                                        const platform::gpu::TexturePtr& backTexture,
                                        const platform::gpu::TexturePtr& maskTexture,
                                        const platform::gpu::TexturePtr& destinationTexture);

  void laplacianCubeEncodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                          const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                          const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                          const platform::gpu::BufferPtr& vertexBuffer,
                                          const platform::gpu::TexturePtr& frontTexture,
                                          const platform::gpu::TexturePtr& backTexture,
                                          const platform::gpu::TexturePtr& maskTexture);
  void laplacianCubeEncodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                          const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                          const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                          const platform::gpu::BufferPtr& vertexBuffer,
                                          const platform::gpu::TexturePtr& frontTextureLarge,
                                          const platform::gpu::TexturePtr& frontTextureSmall,
                                          const platform::gpu::TexturePtr& backTextureLarge,
                                          const platform::gpu::TexturePtr& backTextureSmall,
                                          const platform::gpu::TexturePtr& maskTexture,
                                          const platform::gpu::TexturePtr& lowerLaplacianResult);

 private:
  platform::gpu::ComputePipelineStatePtr lowestLaplacian_, laplacian_, laplacianIQ8_, noMultiband_,
      noMultibandTestLimited_;
};
