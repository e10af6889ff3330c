#include "OmniraKit/Renderer/Steps/ZVRendererStepGaussian.h"

#include "OmniraKit/Renderer/Kernels/ZVGaussianBlurKernel.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"

void ZVRendererStepGaussian::cubeMapGaussianPyramidOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, int64_t numberOfMipMapLevels,
    const ZVTexturePyramidPtr& texturePyramid,
    const std::vector<platform::gpu::RenderPassDescriptorPtr>& texturePyramidPassDescriptors,
    ZVRendererStateManager& stateManager) {
  if (numberOfMipMapLevels <= 1 || !texturePyramid) return;
  const auto& levels = texturePyramid->textureArray();
  const auto kernel = stateManager.kernels()->gaussianBlurKernel();
  const auto pipeline = stateManager.gaussian3x3CubePipelineState();
  const auto& quad = stateManager.metalState()->vertexBufferStandard();
  for (int64_t i = 1; i < numberOfMipMapLevels; ++i) {
    const auto level = static_cast<size_t>(i);
    if (level >= levels.size() || level >= texturePyramidPassDescriptors.size()) return;
    kernel->gaussianCubeEncodeToCommandBuffer(commandBuffer, texturePyramidPassDescriptors[level], pipeline, quad,
                                              levels[level - 1]);
  }
}
