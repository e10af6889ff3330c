/*
 * Encodes a luma and a chroma texture as one RGB render pass on the caller's command buffer. Both
 * entry points hand the work to the same kernel and differ in the pipeline state and the vertex
 * buffer they take from the state manager, so each pipeline has to stay paired with its own quad.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepColorConversion.h"

#include "OmniraKit/Renderer/Kernels/ZVConvertPixelFormat.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"

void ZVRendererStepColorConversion::erpYCbCrToRGBOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, const platform::gpu::TexturePtr& inputERPTextureY,
    const platform::gpu::TexturePtr& inputERPTextureCbCr,
    const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor, ZVRendererStateManager& stateManager) {
  // Both are dereferenced below; without either, the call returns with no pass encoded and no
  // error reported.
  if (!stateManager.kernels() || !stateManager.metalState()) return;
  stateManager.kernels()->convertPixelFormatKernel()->encodeToCommandBuffer(
      commandBuffer, outputPassDescriptor, stateManager.erpYCbCrToCubePipelineState(),
      stateManager.metalState()->vertexBufferStandard(), inputERPTextureY, inputERPTextureCbCr);
}

void ZVRendererStepColorConversion::normalYCbCrToRGBOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, const platform::gpu::TexturePtr& inputTextureY,
    const platform::gpu::TexturePtr& inputTextureCbCr,
    const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor, ZVRendererStateManager& stateManager) {
  if (!stateManager.kernels() || !stateManager.metalState()) return;
  stateManager.kernels()->convertPixelFormatKernel()->encodeToCommandBuffer(
      commandBuffer, outputPassDescriptor, stateManager.normalYCbCrToRGBPipelineState(),
      stateManager.metalState()->vertexBufferFlip(), inputTextureY, inputTextureCbCr);
}
