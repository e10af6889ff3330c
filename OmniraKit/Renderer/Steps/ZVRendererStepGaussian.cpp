/*
 * Builds the levels of a cube pyramid one after another, each pass reading the texture of the
 * level before it. The overload that takes a state manager looks up kernel, pipeline and quad and
 * forwards to the static one, which holds the loop. Level 0 is read but not drawn here, so it has
 * to be filled by work encoded earlier.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepGaussian.h"

#include "OmniraKit/Renderer/Kernels/ZVGaussianBlurKernel.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"

void ZVRendererStepGaussian::cubeMapGaussianPyramidOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, int64_t numberOfMipMapLevels,
    const ZVTexturePyramidPtr& texturePyramid,
    const std::vector<platform::gpu::RenderPassDescriptorPtr>& texturePyramidPassDescriptors,
    ZVRendererStateManager& stateManager) {
  cubeMapGaussianPyramidOnCommandBuffer(commandBuffer, numberOfMipMapLevels, texturePyramid,
                                        texturePyramidPassDescriptors, stateManager.kernels()->gaussianBlurKernel().get(),
                                        stateManager.gaussian3x3CubePipelineState(),
                                        stateManager.metalState()->vertexBufferStandard());
}

void ZVRendererStepGaussian::cubeMapGaussianPyramidOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, int64_t numberOfMipMapLevels,
    const ZVTexturePyramidPtr& texturePyramid,
    const std::vector<platform::gpu::RenderPassDescriptorPtr>& texturePyramidPassDescriptors,
    ZVGaussianBlurKernel* kernel, const platform::gpu::RenderPipelineStatePtr& pipeline,
    const platform::gpu::BufferPtr& quad) {
  // With one level or fewer there is nothing to derive from level 0, so no pass is needed.
  if (numberOfMipMapLevels <= 1 || !texturePyramid || !kernel) return;
  const auto& levels = texturePyramid->textureArray();
  // The order must ascend, since level i samples what the previous pass drew. For four levels, i
  // runs 1, 2, 3 and reads textures 0, 1, 2.
  for (int64_t i = 1; i < numberOfMipMapLevels; ++i) {
    const auto level = static_cast<size_t>(i);
    // Passes already encoded stay in the command buffer when a list runs out, so the finer levels
    // are still produced.
    if (level >= levels.size() || level >= texturePyramidPassDescriptors.size()) return;
    kernel->gaussianCubeEncodeToCommandBuffer(commandBuffer, texturePyramidPassDescriptors[level], pipeline, quad,
                                              levels[level - 1]);
  }
}
