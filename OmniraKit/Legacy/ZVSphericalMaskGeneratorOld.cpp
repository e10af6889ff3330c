/*
 * Lets the older renderer draw its stitch mask through the newer ZVSphericalMaskGenerator. The
 * factory builds that generator and its pyramid first; generateMaskWithCompletion then encodes the
 * drawing and commits it without waiting. A failure before the commit is reported on the spot, and
 * a later one comes through the command buffer's completed handler. Both paths write the atomic
 * maskGenerated_ before they call the completion, so a completion that reads the flag sees this
 * run's result.
 */
#include "OmniraKit/Legacy/ZVSphericalMaskGeneratorOld.h"

#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"

std::shared_ptr<ZVSphericalMaskGeneratorOld> ZVSphericalMaskGeneratorOld::initWithTextureManager(
    std::shared_ptr<ZVTextureManager> textureManager, std::shared_ptr<ZVRendererKernels> kernels,
    std::shared_ptr<ZVRendererMetalState> metalState, std::shared_ptr<ZVSphericalWorkingTextureState> textureState,
    std::shared_ptr<const ZVRendererStitchSettings> stitchSettings) {
  // Checked here because useMultiband() is read from it just below; a null from the inner factory
  // ends this one too.
  if (!stitchSettings) return nullptr;
  auto mask = ZVSphericalMaskGenerator::initWithTextureManager(std::move(textureManager), std::move(kernels),
                                                               metalState, textureState,
                                                               stitchSettings->useMultiband());
  if (!mask) return nullptr;
  mask->generateMaskPyramid();
  // The constructor is private, so std::make_shared cannot be used; a shared_ptr owner is still
  // needed for weak_from_this() later.
  std::shared_ptr<ZVSphericalMaskGeneratorOld> g(new ZVSphericalMaskGeneratorOld);
  g->mask_ = std::move(mask);
  g->metalState_ = std::move(metalState);
  g->textureState_ = std::move(textureState);
  g->stitchSettings_ = std::move(stitchSettings);
  return g;
}

void ZVSphericalMaskGeneratorOld::generateMaskWithCompletion(Completion completion) {
  // Holds the completion by reference, so it may be called only before the completion is moved
  // into the handler below.
  const auto finish = [&completion](const platform::ErrorPtr& error) {
    if (completion) completion(error);
  };
  const platform::gpu::CommandQueuePtr& queue = metalState_->stitchCommandQueue();
  platform::gpu::CommandBufferPtr commandBuffer = queue ? queue->commandBuffer() : nullptr;
  if (!commandBuffer) {
    maskGenerated_.store(false);
    finish(ZVRendererUtilities::errorWithDescription(kZVSphericalMaskGeneratorOldErrorDomain,
                                                     kZVSphericalMaskGeneratorOldNoCommandBuffer,
                                                     "Mask not generated."));
    return;
  }
  commandBuffer->setLabel("MaskCommandBuffer");
  platform::ErrorPtr error;
  if (!mask_->generateMaskOnCommandBuffer(commandBuffer, &error)) {
    // Nothing was encoded that may run: the buffer is dropped uncommitted.
    maskGenerated_.store(false);
    finish(error);
    return;
  }
  // A weak reference keeps a pending command buffer from extending the generator's life; the
  // completion still runs if the generator is gone.
  std::weak_ptr<ZVSphericalMaskGeneratorOld> weak = weak_from_this();
  commandBuffer->addCompletedHandler([weak, completion = std::move(completion)](platform::gpu::CommandBuffer& cb) {
    platform::ErrorPtr failure;
    if (cb.status() != platform::gpu::CommandBufferStatus::Completed) {
      // A null failure means success, so a buffer that did not complete and carries no error gets
      // one made here.
      failure = cb.error() ? cb.error()
                           : ZVRendererUtilities::errorWithDescription(kZVSphericalMaskGeneratorOldErrorDomain,
                                                                       kZVSphericalMaskGeneratorOldNoCommandBuffer,
                                                                       "Mask not generated.");
    }
    if (auto self = weak.lock()) self->maskGenerated_.store(!failure);
    if (completion) completion(failure);
  });
  commandBuffer->commit();
}
