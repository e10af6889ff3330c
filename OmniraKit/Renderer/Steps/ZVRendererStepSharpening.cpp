/*
 * Chains four draws through two intermediate images and a final edge mask, all encoded with one
 * kernel object and one shared quad. Each intermediate arrives as a pair: the pass descriptor is
 * where one draw writes, the texture is where a later draw reads, so both must refer to the same
 * image. The encoding order is the data order and can't be changed.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepSharpening.h"

#include "OmniraKit/Renderer/Kernels/ZVIQSharpenKernel.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"

void ZVRendererStepSharpening::cubeMapSharpeningOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, const platform::gpu::TexturePtr& inputCubeTexture,
    const platform::gpu::BufferPtr& rgb2LumaParams, const platform::gpu::TexturePtr& iqPostStitchLumaTexture,
    const platform::gpu::RenderPassDescriptorPtr& iqPostStitchLumaTexturePassDesc,
    const platform::gpu::TexturePtr& iqPostStitchEdgeTexture,
    const platform::gpu::RenderPassDescriptorPtr& iqPostStitchEdgeTexturePassDesc,
    const platform::gpu::TexturePtr& iqPostStitchDilatedEdgeTexture,
    const platform::gpu::RenderPassDescriptorPtr& iqPostStitchDilatedEdgeTexturePassDesc,
    const platform::gpu::BufferPtr& sharpeningParams, const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor,
    ZVRendererStateManager& stateManager) {
  // With no kernels or no Metal state, nothing is encoded and the caller gets no signal: the
  // output pass doesn't run.
  if (!stateManager.kernels() || !stateManager.metalState()) return;
  const auto kernel = stateManager.kernels()->iqSharpenKernel();
  const platform::gpu::BufferPtr& quad = stateManager.metalState()->vertexBufferStandard();
  kernel->encodeToCommandBuffer(commandBuffer, iqPostStitchLumaTexturePassDesc,
                                stateManager.sharpenRGB2LumaPipelineState(), quad, inputCubeTexture, rgb2LumaParams);
  kernel->sharpenEdgeEncodeToCommandBuffer(commandBuffer, iqPostStitchEdgeTexturePassDesc,
                                           stateManager.sharpenEdgePipelineState(), quad, iqPostStitchLumaTexture);
  kernel->sharpenDilateEncodeToCommandBuffer(commandBuffer, iqPostStitchDilatedEdgeTexturePassDesc,
                                             stateManager.sharpenDilatePipelineState(), quad, iqPostStitchEdgeTexture);
  // Reads the luma from the first pass a second time, so that texture must stay intact until here;
  // the undilated edges are no longer needed.
  kernel->encodeToCommandBuffer(commandBuffer, outputPassDescriptor, stateManager.sharpenCombinePipelineState(), quad,
                                inputCubeTexture, iqPostStitchLumaTexture, iqPostStitchDilatedEdgeTexture,
                                sharpeningParams);
}
