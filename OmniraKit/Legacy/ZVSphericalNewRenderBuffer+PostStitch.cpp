// The image-quality post-stitch step of a blended cube: stabilization, optional sharpening in four
// passes (luma, edges, dilated edges, combine), and the hand-over of the finished cube.

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderBuffer.h"
#include "OmniraKit/Renderer/Kernels/ZVIQSharpenKernel.h"
#include "OmniraKit/Renderer/ZVRendererIQState.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"

namespace {

// Stabilizes a blended cube, sharpens it if asked, and passes the result on as
// workingStitchedTexture_. The passes share one command buffer and are chained through member
// textures, each reading what an earlier one wrote. Without a writer the cube is handed over when
// the GPU has finished; with one it goes straight on to the output render. The intermediate
// textures are released on completion in both cases, or at once if the step is refused.
platform::gpu::TexturePtr gpu(const ZVTexturePtr& t) { return t ? t->texture() : nullptr; }

}  // namespace

// Holds the stabilized image when sharpening is on. Both the luma pass and the final combine read
// it, so it has to last until the end of the chain.
void ZVSphericalNewRenderBuffer::createIqPostStitchIntermediate() {
  createCube(iqPostStitchIntermediate_, iqPostStitchIntermediatePassDesc_);
}

void ZVSphericalNewRenderBuffer::createIqPostStitchIntermediateBlurred() {
  createCube(iqPostStitchIntermediateBlurred_, iqPostStitchIntermediateBlurredPassDesc_, ZVTextureUsageStitched, 0.5);
}

// Written by the luma pass, then read twice: by the edge pass and by the combine.
void ZVSphericalNewRenderBuffer::createIqPostStitchLumaTexture() {
  createCube(iqPostStitchLumaTexture_, iqPostStitchLumaTexturePassDesc_, ZVTextureUsageDerivativeOutput);
}

void ZVSphericalNewRenderBuffer::createIqPostStitchEdgeTexture() {
  createCube(iqPostStitchEdgeTexture_, iqPostStitchEdgeTexturePassDesc_, ZVTextureUsageDerivativeOutput);
}

void ZVSphericalNewRenderBuffer::createIqPostStitchDilatedEdgeTexture() {
  createCube(iqPostStitchDilatedEdgeTexture_, iqPostStitchDilatedEdgeTexturePassDesc_, ZVTextureUsageDerivativeOutput);
}

// Releases the intermediates only; workingStitchedTexture_ is the result and stays. It must not
// run while the GPU still uses the textures, so it is called from completion handlers, or on
// refusal, when nothing has been committed.
void ZVSphericalNewRenderBuffer::iq8PostStitchOnInputTextureCleanup() {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  // The raw pointer relies on the state held above. Without a state, freeTexture gets a null
  // manager.
  ZVTextureManager* manager = state ? state->textureManager().get() : nullptr;
  for (ZVTexturePtr* texture : {&iqPostStitchIntermediate_, &iqPostStitchIntermediateBlurred_, &iqPostStitchLumaTexture_,
                                &iqPostStitchEdgeTexture_, &iqPostStitchDilatedEdgeTexture_})
    freeTexture(*texture, manager);
  // The descriptors are dropped along with their textures, so that no later pass can render into a
  // released target.
  for (platform::gpu::RenderPassDescriptorPtr* descriptor :
       {&iqPostStitchIntermediatePassDesc_, &iqPostStitchIntermediateBlurredPassDesc_, &iqPostStitchLumaTexturePassDesc_,
        &iqPostStitchEdgeTexturePassDesc_, &iqPostStitchDilatedEdgeTexturePassDesc_})
    *descriptor = nullptr;
}

// Encodes the whole chain before committing anything. A missing piece found at any point therefore
// discards the uncommitted command buffer and ends the frame with an error.
void ZVSphericalNewRenderBuffer::iq8PostStitchOnInputTexture(const platform::gpu::TexturePtr& inputTexture,
                                                             bool sharpening) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  // A null command buffer is not caught here but by encodeStabilizationPass, which returns false
  // for it and so leads to the refusal.
  const platform::gpu::CommandBufferPtr commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  // Labelled before any pass is encoded, so that every pass carries the name.
  if (commandBuffer) commandBuffer->setLabel("imageQualityPostStitchBuffer");
  // Needed with or without sharpening: it is the target of the stabilization pass or of the
  // combine.
  createWorkingStitchedTexture();
  if (sharpening) {
    createIqPostStitchIntermediate();
    createIqPostStitchLumaTexture();
    createIqPostStitchEdgeTexture();
    createIqPostStitchDilatedEdgeTexture();
  }
  // A pass without its pipeline, kernel, target or parameters would leave a garbage frame.
  const auto refuse = [this] {
    iq8PostStitchOnInputTextureCleanup();
    finish(ZVRendererUtilities::errorWithDescription(kZVSphericalRenderBufferErrorDomain,
                                                     kZVSphericalNewRenderBufferNoPipelineState,
                                                     "No pipeline state to stitch with."));
  };
  if (!state) return refuse();
  // Every frame is stabilized: with stabilization off the matrix is the identity.
  const platform::gpu::RenderPassDescriptorPtr& stabilized =
      sharpening ? iqPostStitchIntermediatePassDesc_ : workingStitchedTexturePassDesc_;
  // The final target is tested separately because, with sharpening on, the stabilization pass
  // renders into the intermediate and would not notice that it is missing.
  if (!workingStitchedTexturePassDesc_ || !encodeStabilizationPass(*state, commandBuffer, stabilized, inputTexture))
    return refuse();
  if (sharpening) {
    // Runs before the parameter buffers are fetched below, so that the passes use this frame's
    // values. Without image parameters, default ones stand in for both lenses.
    if (const std::shared_ptr<ZVRendererIQState>& iq = state->IQState())
      iq->updateNewSharpenParamsWithFrontParams(
          sphericalImageParams_ ? sphericalImageParams_->inputParamsFront() : vrqpreInputParams{},
          sphericalImageParams_ ? sphericalImageParams_->inputParamsBack() : vrqpreInputParams{},
          workingPostStitchParams_);
    const std::shared_ptr<ZVIQSharpenKernel> kernel = state->kernels() ? state->kernels()->iqSharpenKernel() : nullptr;
    const platform::gpu::BufferPtr lumaParams = workingPostStitchParams_->rgb2LumaParamsBuffer();
    const platform::gpu::BufferPtr sharpenParams = workingPostStitchParams_->testNewSharpeningParamsBuffer();
    // Tested together before the first sharpening pass, because the chain is useless if one link
    // is missing. The stabilization pass has already established that metalState() is set, so it
    // is used below without another test.
    if (!kernel || !lumaParams || !sharpenParams || !state->sharpenRGB2LumaPipelineState() ||
        !state->sharpenEdgePipelineState() || !state->sharpenDilatePipelineState() ||
        !state->sharpenCombinePipelineState() || !iqPostStitchLumaTexturePassDesc_ ||
        !iqPostStitchEdgeTexturePassDesc_ || !iqPostStitchDilatedEdgeTexturePassDesc_)
      return refuse();
    const platform::gpu::BufferPtr& quad = state->metalState()->vertexBufferStandard();
    // The order of the four passes is fixed by their inputs: luma from the stabilized image, edges
    // from luma, dilated edges from edges.
    kernel->encodeToCommandBuffer(commandBuffer, iqPostStitchLumaTexturePassDesc_,
                                  state->sharpenRGB2LumaPipelineState(), quad, gpu(iqPostStitchIntermediate_), lumaParams);
    kernel->sharpenEdgeEncodeToCommandBuffer(commandBuffer, iqPostStitchEdgeTexturePassDesc_,
                                             state->sharpenEdgePipelineState(), quad, gpu(iqPostStitchLumaTexture_));
    kernel->sharpenDilateEncodeToCommandBuffer(commandBuffer, iqPostStitchDilatedEdgeTexturePassDesc_,
                                               state->sharpenDilatePipelineState(), quad, gpu(iqPostStitchEdgeTexture_));
    // Writes the final cube from the stabilized image, its luma and the dilated edges; the
    // undilated edges are not read again.
    kernel->encodeToCommandBuffer(commandBuffer, workingStitchedTexturePassDesc_, state->sharpenCombinePipelineState(),
                                  quad, gpu(iqPostStitchIntermediate_), gpu(iqPostStitchLumaTexture_),
                                  gpu(iqPostStitchDilatedEdgeTexture_), sharpenParams);
  }

  const bool writer = state->providers() && state->providers()->writerProvider();
  if (!writer) {
    // Registered before the commit, so completion cannot come before the handler is in place. The
    // callback runs ahead of the hand-over and also for a failed pass, so the intermediates are
    // released either way, while the debug image is written only on success.
    handOverWhenCompleted(commandBuffer, &ZVSphericalNewRenderBuffer::workingStitchedTexture_,
                          [](ZVSphericalNewRenderBuffer& self, bool failed) {
                            if (!failed && self.debugExport_ && self.workingStitchedTexture_)
                              ZVSphericalUtilities::exportPNGForMTLTexture(self.workingStitchedTexture_->texture(),
                                                                           "swapTextureBeforePunch",
                                                                           self.debugOutputDirectory_);
                            self.iq8PostStitchOnInputTextureCleanup();
                          });
    commandBuffer->commit();
    return;
  }
  // The handler holds a weak pointer, so a pending GPU pass does not keep this object alive; if
  // the object is gone, there is nothing left to clean up.
  const std::weak_ptr<ZVSphericalNewRenderBuffer> weak = weak_from_this();
  // Added before the call below, which commits and goes on without waiting for the GPU unless
  // debug export is on. Cleaning up directly here would release textures that the passes still
  // use.
  commandBuffer->addCompletedHandler([weak](platform::gpu::CommandBuffer&) {
    if (const auto self = weak.lock()) self->iq8PostStitchOnInputTextureCleanup();
  });
  // Hands over the cube and starts the output render behind this pass. The frame is not finished
  // here: the pass is recorded among the earlier ones, and its failure is looked for when the
  // output completes.
  commitThenRenderWorkingCube(commandBuffer, "swapTextureBeforeRender");
}
