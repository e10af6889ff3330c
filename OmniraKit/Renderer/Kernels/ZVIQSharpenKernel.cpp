/*
 * Each method hands one render pass to the inherited encodeRender and differs only in its label,
 * textures and buffers. No state is kept and no pipeline is chosen here, so the caller has to pair
 * each call with the matching pipeline and pass descriptor. The combine reads the luma and
 * dilated-edge cubes, so the passes that fill them have to be encoded before it; nothing here
 * checks that order.
 */
#include "OmniraKit/Renderer/Kernels/ZVIQSharpenKernel.h"

using platform::gpu::BufferPtr;
using platform::gpu::CommandBufferPtr;
using platform::gpu::RenderPassDescriptorPtr;
using platform::gpu::RenderPipelineStatePtr;
using platform::gpu::TexturePtr;

void ZVIQSharpenKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                              const RenderPassDescriptorPtr& passDescriptor,
                                              const RenderPipelineStatePtr& renderPipelineState,
                                              const BufferPtr& vertexBuffer, const TexturePtr& inputCubeTexture,
                                              const BufferPtr& rgb2LumaParams) {
  // List position gives the binding index, here texture 0 and buffer 0, so reordering a list
  // changes what the fragment function reads.
  encodeRender(commandBuffer, passDescriptor, "RGB2LumaEncoder", renderPipelineState, vertexBuffer,
               {inputCubeTexture}, {Argument::of(rgb2LumaParams)});
}

void ZVIQSharpenKernel::sharpenEdgeEncodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                         const RenderPassDescriptorPtr& passDescriptor,
                                                         const RenderPipelineStatePtr& renderPipelineState,
                                                         const BufferPtr& vertexBuffer,
                                                         const TexturePtr& inputCubeTexture) {
  encodeRender(commandBuffer, passDescriptor, "SharpenEdgeEncoder", renderPipelineState, vertexBuffer,
               {inputCubeTexture}, {});
}

void ZVIQSharpenKernel::sharpenDilateEncodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                                           const RenderPassDescriptorPtr& passDescriptor,
                                                           const RenderPipelineStatePtr& renderPipelineState,
                                                           const BufferPtr& vertexBuffer,
                                                           const TexturePtr& inputCubeTexture) {
  // The signature matches the edge pass in type and order, so the compiler cannot catch a swapped
  // call; only the label and the caller's pipeline set the two apart.
  encodeRender(commandBuffer, passDescriptor, "SharpenDilateEncoder", renderPipelineState, vertexBuffer,
               {inputCubeTexture}, {});
}

void ZVIQSharpenKernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                              const RenderPassDescriptorPtr& passDescriptor,
                                              const RenderPipelineStatePtr& renderPipelineState,
                                              const BufferPtr& vertexBuffer, const TexturePtr& inputCubeTexture,
                                              const TexturePtr& lumaCubeTexture,
                                              const TexturePtr& dilatedEdgeCubeTexture,
                                              const BufferPtr& sharpeningParams) {
  // Eight arguments select this overload, six the luma one. The three cubes share one type and
  // bind as textures 0, 1 and 2, so a mixed-up order still compiles.
  encodeRender(commandBuffer, passDescriptor, "SharpenWithBlurEncoder", renderPipelineState, vertexBuffer,
               {inputCubeTexture, lumaCubeTexture, dilatedEdgeCubeTexture}, {Argument::of(sharpeningParams)});
}
