/*
 * Blends the front and back cubes through the mask with one call to the addition kernel's cube
 * pass, using the first-level pipeline and the standard vertex buffer. The state manager must
 * already have its kernels and Metal state, as they are used without a check.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepNoMultibandMaskCombine.h"

#include "OmniraKit/Renderer/Kernels/ZVAdditionKernel.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"

void ZVRendererStepNoMultibandMaskCombine::cubeMapNoMultibandMaskCombineOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, const platform::gpu::TexturePtr& frontTexture,
    const platform::gpu::TexturePtr& backTexture, const platform::gpu::TexturePtr& maskTexture,
    const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor, ZVRendererStateManager& stateManager) {
  stateManager.kernels()->additionKernalCompress()->laplacianCubeEncodeToCommandBuffer(
      commandBuffer, outputPassDescriptor, stateManager.laplacianCubeFirstLevelPipelineState(),
      stateManager.metalState()->vertexBufferStandard(), frontTexture, backTexture, maskTexture);
}
