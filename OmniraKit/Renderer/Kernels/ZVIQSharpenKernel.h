#pragma once
// The sharpening passes over a stitched cube map, as the sharpening step encodes them: luma,
// edges, dilated edges and the combine, each one render pass with the caller's pipeline and quad.
// The sharpening pipelines and their compute forms come with the sharpening state. Used from the
// thread that encodes the frame.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVIQSharpenKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;

  // Fragment texture 0 the input cube, fragment buffer 0 the RGB-to-luma parameters.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                     const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                     const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                     const platform::gpu::BufferPtr& vertexBuffer,
                                     const platform::gpu::TexturePtr& inputCubeTexture,
                                     const platform::gpu::BufferPtr& rgb2LumaParams);
  void sharpenEdgeEncodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                                const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                                const platform::gpu::BufferPtr& vertexBuffer,
                                                const platform::gpu::TexturePtr& inputCubeTexture);
  void sharpenDilateEncodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                  const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                                  const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                                  const platform::gpu::BufferPtr& vertexBuffer,
                                                  const platform::gpu::TexturePtr& inputCubeTexture);
  // Fragment textures input, luma, dilated edges; fragment buffer 0 the sharpening parameters.
  void encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                     const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                     const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                     const platform::gpu::BufferPtr& vertexBuffer,
                                     const platform::gpu::TexturePtr& inputCubeTexture,
                                     const platform::gpu::TexturePtr& lumaCubeTexture,
                                     const platform::gpu::TexturePtr& dilatedEdgeCubeTexture,
                                     const platform::gpu::BufferPtr& sharpeningParams);
};
