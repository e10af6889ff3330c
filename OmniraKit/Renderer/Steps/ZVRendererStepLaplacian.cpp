/*
 * Blends a front and a back cube pyramid through a mask pyramid, working from the coarsest level
 * to the finest. The coarsest pass uses a pipeline of its own and reads one level; each later pass
 * also reads the result of the level below it, so the passes cannot be reordered. The overload
 * with a state manager supplies kernel, pipelines and quad, and the other one checks the sizes and
 * encodes.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepLaplacian.h"

#include "OmniraKit/Renderer/Kernels/ZVAdditionKernel.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"

void ZVRendererStepLaplacian::cubeMapLaplacianPyramidOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, int64_t numberOfMipMapLevels,
    const ZVTexturePyramidPtr& frontTexturePyramid, const ZVTexturePyramidPtr& backTexturePyramid,
    const ZVTexturePyramidPtr& maskPyramid, const ZVTexturePyramidPtr& laplacianTexturePyramid,
    const std::vector<platform::gpu::RenderPassDescriptorPtr>& laplacianPyramidPassDescriptors,
    ZVRendererStateManager& stateManager, bool separateTopLaplacianTexture) {
  cubeMapLaplacianPyramidOnCommandBuffer(commandBuffer, numberOfMipMapLevels, frontTexturePyramid, backTexturePyramid,
                                         maskPyramid, laplacianTexturePyramid, laplacianPyramidPassDescriptors,
                                         stateManager.kernels()->additionKernalCompress().get(),
                                         stateManager.laplacianCubeFirstLevelPipelineState(),
                                         stateManager.laplacianCubePipelineState(),
                                         stateManager.metalState()->vertexBufferStandard(), separateTopLaplacianTexture);
}

// Returns false with nothing encoded when an input is missing or too short, and true once all
// levels are encoded.
bool ZVRendererStepLaplacian::cubeMapLaplacianPyramidOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, int64_t numberOfMipMapLevels,
    const ZVTexturePyramidPtr& frontTexturePyramid, const ZVTexturePyramidPtr& backTexturePyramid,
    const ZVTexturePyramidPtr& maskPyramid, const ZVTexturePyramidPtr& laplacianTexturePyramid,
    const std::vector<platform::gpu::RenderPassDescriptorPtr>& laplacianPyramidPassDescriptors,
    ZVAdditionKernel* kernel, const platform::gpu::RenderPipelineStatePtr& firstLevelPipeline,
    const platform::gpu::RenderPipelineStatePtr& pipeline, const platform::gpu::BufferPtr& quad,
    bool separateTopLaplacianTexture) {
  if (numberOfMipMapLevels <= 0 || !frontTexturePyramid || !backTexturePyramid || !maskPyramid || !kernel)
    return false;
  const auto levels = static_cast<size_t>(numberOfMipMapLevels);
  const auto& front = frontTexturePyramid->textureArray();
  const auto& back = backTexturePyramid->textureArray();
  const auto& mask = maskPyramid->textureArray();
  // With a separate top texture the result pyramid lacks the finest level, so four levels need
  // just three results, while four pass descriptors are still required.
  const size_t resultLevels = levels - (separateTopLaplacianTexture ? 1 : 0);
  // A missing result pyramid counts as empty, which is accepted for a single level because no pass
  // then reads a result.
  const size_t resultCount = laplacianTexturePyramid ? laplacianTexturePyramid->textureArray().size() : 0;
  // Checked before anything is encoded, so a short pyramid never leaves a half-collapsed blend.
  if (front.size() < levels || back.size() < levels || mask.size() < levels ||
      laplacianPyramidPassDescriptors.size() < levels || (levels > 1 && resultCount < resultLevels))
    return false;

  const size_t coarsest = levels - 1;
  kernel->laplacianCubeEncodeToCommandBuffer(commandBuffer, laplacianPyramidPassDescriptors[coarsest],
                                             firstLevelPipeline, quad, front[coarsest], back[coarsest], mask[coarsest]);
  // The coarsest pass is also the finest here, and returning now avoids dereferencing a result
  // pyramid that may be null.
  if (levels == 1) return true;
  const auto& result = laplacianTexturePyramid->textureArray();
  // The test runs before the decrement, so the unsigned index never wraps inside the body: with
  // four levels v takes 2, 1, 0.
  for (size_t v = coarsest; v-- > 0;) {
    // Picks the blend of level v + 1. With a separate top texture the results are shifted by one,
    // so for v 2 of four levels it sits at index 2; otherwise it is at index 3.
    const auto& lower = result[separateTopLaplacianTexture ? v : v + 1];
    kernel->laplacianCubeEncodeToCommandBuffer(commandBuffer, laplacianPyramidPassDescriptors[v], pipeline, quad,
                                               front[v], front[v + 1], back[v], back[v + 1], mask[v], lower);
  }
  return true;
}
