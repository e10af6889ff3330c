/*
 * Encodes a mask either as a render pass with the caller's pipeline or as a compute pass with one
 * of two pipelines kept in members, which are filled on demand or installed by a setter.
 */
#include "OmniraKit/Renderer/Kernels/ZVCreateMaskKernel.h"

void ZVCreateMaskKernel::generateSingleMaskComputePipeline() {
  // Emptying the slot first makes a direct call replace a pipeline that was built or set before.
  singleMask_.reset();
  pipeline(singleMask_, "createMaskSingle", "Error occurred when compiling SingleMaskComputePipeline %@");
}

void ZVCreateMaskKernel::generateFeatherMaskComputePipeline() {
  featherMask_.reset();
  pipeline(featherMask_, "createFeatherMask", "Error occurred when compiling FeatherMaskComputePipeline %@");
}

// No size check or pipeline build here: the target belongs to the pass descriptor and the pipeline
// to the caller. The pass gets a vertex buffer but no textures or arguments.
void ZVCreateMaskKernel::encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                               const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                               const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                               const platform::gpu::BufferPtr& vertexBuffer) {
  encodeRender(commandBuffer, passDescriptor, "Mask Creation Encoder", renderPipelineState, vertexBuffer, {}, {});
}

void ZVCreateMaskKernel::encodeToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                               const platform::gpu::TexturePtr& destinationTexture) {
  if (!hasTexels(destinationTexture)) return;
  // The test keeps a pipeline installed through the setter, because the generate method would
  // discard it. A slot still empty after a build is tried again on the next call.
  if (!singleMask_) generateSingleMaskComputePipeline();
  encodeCompute(commandBuffer, "", singleMask_, {destinationTexture}, {}, nullptr, destinationTexture->width(),
                destinationTexture->height());
}

void ZVCreateMaskKernel::encodeFeatherMaskToCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                          const platform::gpu::TexturePtr& destinationTexture) {
  if (!hasTexels(destinationTexture)) return;
  if (!featherMask_) generateFeatherMaskComputePipeline();
  encodeCompute(commandBuffer, "", featherMask_, {destinationTexture}, {}, nullptr, destinationTexture->width(),
                destinationTexture->height());
}
