// The stabilization pass of a blended cube and the hand-over that follows it.

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderBuffer.h"
#include "OmniraKit/Renderer/Kernels/ZVIQPostStitchKernel.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

namespace {

platform::ErrorPtr bufferError(int64_t code, std::string_view description) {
  return ZVRendererUtilities::errorWithDescription(kZVSphericalRenderBufferErrorDomain, code, description);
}

}  // namespace

bool ZVSphericalNewRenderBuffer::encodeStabilizationPass(const ZVRendererStateOld& state,
                                                         const platform::gpu::CommandBufferPtr& commandBuffer,
                                                         const platform::gpu::RenderPassDescriptorPtr& target,
                                                         const platform::gpu::TexturePtr& input) {
  const std::shared_ptr<ZVIQPostStitchKernel> kernel = state.kernels() ? state.kernels()->iqPostStitchKernel() : nullptr;
  if (!kernel || !commandBuffer || !target || !input || !state.metalState()) return false;
  const platform::gpu::BufferPtr& quad = state.metalState()->vertexBufferStandard();
  // Rolling-shutter correction only for a frame that has its quaternions.
  if (const platform::gpu::BufferPtr& quaternions = cumulativeQuatsBuffer()) {
    const platform::gpu::RenderPipelineStatePtr& pipeline = state.ersStabilizationPipelineState();
    const platform::gpu::BufferPtr master = state.frontCalibrationDataBuffer();
    const platform::gpu::BufferPtr slave = state.backCalibrationDataBuffer();
    // Only the dual-fisheye chain computes the rolling-shutter block; other layouts correct with a
    // zero block (no exposure shift) rather than with a buffer that was never written.
    if (!workingERSUniformsBuffer()) updateWorkingERSUniformWithERSUniform(ZVERSUniform{});
    if (!pipeline || !master || !slave || !workingERSUniformsBuffer()) return false;
    kernel->encodeStabilizationERSCube(commandBuffer, target, pipeline, quad, input,
                                       {stabilizationBuffer(), workingERSUniformsBuffer(), master, slave, quaternions});
    return true;
  }
  const platform::gpu::RenderPipelineStatePtr& pipeline = state.stabilizationPipelineState();
  if (!pipeline || !stabilizationBuffer()) return false;
  kernel->encodeStabilizationCube(commandBuffer, target, pipeline, quad, input, stabilizationBuffer());
  return true;
}

void ZVSphericalNewRenderBuffer::handOverWhenCompleted(
    const platform::gpu::CommandBufferPtr& commandBuffer, ZVTexturePtr ZVSphericalNewRenderBuffer::*field,
    std::function<void(ZVSphericalNewRenderBuffer&, bool failed)> done) {
  const std::weak_ptr<ZVSphericalNewRenderBuffer> weak = weak_from_this();
  commandBuffer->addCompletedHandler([weak, field, done = std::move(done)](platform::gpu::CommandBuffer& finished) {
    const auto self = weak.lock();
    if (!self) return;
    // What a failed pass left in the texture is not a frame: it is neither handed over nor shown.
    const bool failed =
        finished.status() != platform::gpu::CommandBufferStatus::Completed || self->earlierPassFailed();
    if (done) done(*self, failed);
    if (failed) {
      self->finish(bufferError(kZVSphericalNewRenderBufferGPUFailed, "The stitch pass failed on the GPU."));
      return;
    }
    self->handOver((*self).*field);
    self->finish(nullptr);
  });
}

void ZVSphericalNewRenderBuffer::stabilizeNoMultibandBlend(bool writer) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  const platform::gpu::CommandBufferPtr commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  // Labelled before the pass is encoded, so that the pass carries the name.
  if (commandBuffer) commandBuffer->setLabel("stabilizationCommandBuffer");
  createWorkingStitchedTexture();
  if (!state || !encodeStabilizationPass(*state, commandBuffer, workingStitchedTexturePassDesc_,
                                         noMultibandAdditionOutput_ ? noMultibandAdditionOutput_->texture() : nullptr)) {
    finish(bufferError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with."));
    return;
  }
  if (!writer) {
    handOverWhenCompleted(commandBuffer, &ZVSphericalNewRenderBuffer::workingStitchedTexture_);
    commandBuffer->commit();
    return;
  }
  commitThenRenderWorkingCube(commandBuffer, "noMultibandStitch");
}

void ZVSphericalNewRenderBuffer::commitThenRenderWorkingCube(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                             const char* debugImageName) {
  commandBuffer->commit();
  // The output pass is queued behind this one; its completion checks this pass with the frame's
  // others.
  earlierPasses_.push_back(commandBuffer);
  if (debugExport_) {
    commandBuffer->waitUntilCompleted();
    if (workingStitchedTexture_)
      ZVSphericalUtilities::exportPNGForMTLTexture(workingStitchedTexture_->texture(), debugImageName,
                                                   debugOutputDirectory_);
  }
  handOver(workingStitchedTexture_);
  workingStitchedTexturePassDesc_ = nullptr;
  render();
}
