/*
 * Picks the kernel, pipeline state and buffers for each kind of stabilization and encodes a single
 * draw of the standard quad. The two cube forms share the post-stitch kernel and are told apart by
 * their argument lists, while the equirectangular form goes through the pixel format kernel.
 * Without kernels or Metal state each returns with nothing encoded and no error.
 */
#include "OmniraKit/Renderer/Steps/ZVRendererStepStabilization.h"

#include "OmniraKit/Renderer/Kernels/ZVConvertPixelFormat.h"
#include "OmniraKit/Renderer/Kernels/ZVIQPostStitchKernel.h"
#include "OmniraKit/Renderer/ZVRendererFisheyeCalibration.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"

void ZVRendererStepStabilization::cubeMapStabilizationOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, const platform::gpu::TexturePtr& inputCubeTexture,
    const platform::gpu::BufferPtr& stabilizationBuffer, const platform::gpu::BufferPtr& ersUniformsBuffer,
    const platform::gpu::BufferPtr& ersQuaternionsBuffer,
    const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor, ZVRendererStateManager& stateManager) {
  if (!stateManager.kernels() || !stateManager.metalState()) return;
  const auto calibration = stateManager.fisheyeCalibration();
  // The buffer list is positional: matrix, ERS uniforms, front lens, back lens, quaternions.
  // Without a calibration the two lens entries become null instead of being left out, so the
  // quaternions remain fifth.
  stateManager.kernels()->iqPostStitchKernel()->encodeStabilizationERSCube(
      commandBuffer, outputPassDescriptor, stateManager.ersStabilizationPipelineState(),
      stateManager.metalState()->vertexBufferStandard(), inputCubeTexture,
      {stabilizationBuffer, ersUniformsBuffer, calibration ? calibration->frontCalibrationDataBuffer() : nullptr,
       calibration ? calibration->backCalibrationDataBuffer() : nullptr, ersQuaternionsBuffer});
}

// Needs neither calibration nor quaternions, so it passes the matrix buffer alone and uses its own
// pipeline state.
void ZVRendererStepStabilization::cubeMapStabilizationOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, const platform::gpu::TexturePtr& inputCubeTexture,
    const platform::gpu::BufferPtr& stabilizationBuffer,
    const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor, ZVRendererStateManager& stateManager) {
  if (!stateManager.kernels() || !stateManager.metalState()) return;
  stateManager.kernels()->iqPostStitchKernel()->encodeStabilizationCube(
      commandBuffer, outputPassDescriptor, stateManager.stabilizationPipelineState(),
      stateManager.metalState()->vertexBufferStandard(), inputCubeTexture, stabilizationBuffer);
}

// The source here is a flat picture, not a cube, so the draw both projects it into the cube and
// applies the matrix, with no separate cube pass before it.
void ZVRendererStepStabilization::erpStabilizationOnCommandBuffer(
    const platform::gpu::CommandBufferPtr& commandBuffer, const platform::gpu::TexturePtr& inputERPTexture,
    const platform::gpu::BufferPtr& stabilizationBuffer,
    const platform::gpu::RenderPassDescriptorPtr& outputPassDescriptor, ZVRendererStateManager& stateManager) {
  if (!stateManager.kernels() || !stateManager.metalState()) return;
  stateManager.kernels()->convertPixelFormatKernel()->encodeToCommandBuffer(
      commandBuffer, outputPassDescriptor, stateManager.erpRGBToCubePipelineState(),
      stateManager.metalState()->vertexBufferStandard(), inputERPTexture, stabilizationBuffer);
}
