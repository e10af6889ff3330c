/*
 * Runs one pass of the renderer: stitching, rendering or both, encoded into a single command
 * buffer. execute() picks the queue by type, encodes the input preparation and then the render
 * step, and commits. The GPU's completion calls pipelineFinished, which hands the pipeline back to
 * the state manager and informs a file destination. Failures before the commit take the same way
 * back through fail().
 */
#include "OmniraKit/Renderer/ZVRendererPipeline.h"

#include "OmniraKit/Renderer/Steps/ZVRendererStepRender.h"
#include "OmniraKit/Renderer/ZVRendererInputPrepGenerate.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"

ZVRendererPipeline::ZVRendererPipeline() = default;
ZVRendererPipeline::~ZVRendererPipeline() = default;

void ZVRendererPipeline::updatePunchState(const ZVRendererPunch* punch) {
  // Made on first need and kept for later passes.
  if (!renderStep_) renderStep_ = std::make_shared<ZVRendererStepRender>(stateManager_);
  renderStep_->updatePunchState(punch);
}

// The preparation object is reused between passes; later calls only point it at the current state
// manager.
void ZVRendererPipeline::setupGenerateStep() {
  if (!inputPrep_)
    inputPrep_ = ZVRendererInputPrepGenerate::initWithStateManager(stateManager_);
  else
    inputPrep_->setStateManager(stateManager_);
}

// Gives the pipeline back to the manager and returns the same error, so callers can write return
// fail(...). shared_from_this() needs the pipeline to be owned by a shared_ptr.
platform::ErrorPtr ZVRendererPipeline::fail(const std::shared_ptr<ZVRendererStateManager>& manager,
                                            platform::ErrorPtr error) {
  if (manager) manager->freeRendererPipeline(shared_from_this(), error);
  return error;
}

platform::ErrorPtr ZVRendererPipeline::execute() {
  // Held for the whole call, so the manager cannot vanish midway. If it is already gone, no queue
  // is found and the call ends with error 1.
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  platform::gpu::CommandQueuePtr queue;
  if (manager && manager->metalState()) {
    // A combined pass goes wholly to the stitch queue, its render work encoded after the stitch in
    // the same buffer.
    if (type_ == ZVRendererPipelineTypeStitchOnly || type_ == ZVRendererPipelineTypeStitchAndRender)
      queue = manager->metalState()->stitchCommandQueue();
    else if (type_ == ZVRendererPipelineTypeRenderOnly)
      queue = manager->metalState()->renderCommandQueue();
  }
  // Past this check the manager is non-null, since a queue can only come from it; the code below
  // relies on that.
  if (!queue)
    return fail(manager, ZVRendererUtilities::errorWithDescription(kZVRendererPipelineErrorDomain, 1, "No command queue"));
  const platform::gpu::CommandBufferPtr commandBuffer = queue->commandBuffer();

  if (type_ == ZVRendererPipelineTypeStitchOnly || type_ == ZVRendererPipelineTypeStitchAndRender) {
    setupGenerateStep();
    platform::ErrorPtr error;
    inputPrep_->prepareInputOnCommandBuffer(commandBuffer, &error);
    // Returning here leaves the buffer uncommitted, so nothing encoded so far runs.
    if (error) return fail(manager, error);
  }

  if (type_ == ZVRendererPipelineTypeStitchAndRender || type_ == ZVRendererPipelineTypeRenderOnly) {
    // Kept in a field, not a local, so the texture holder stays referenced after this call
    // returns, until free() or the next render pass.
    renderTexture_ = type_ == ZVRendererPipelineTypeStitchAndRender ? manager->inProcessRenderTexture()
                                                                    : manager->readyToPresentRenderTexture();
    const platform::gpu::TexturePtr input =
        renderTexture_ && renderTexture_->zvTexture() ? renderTexture_->zvTexture()->texture() : nullptr;
    // Called for its side effect of creating the render step, with no punch set.
    if (!renderStep_) updatePunchState(nullptr);
    const std::shared_ptr<ZVRendererDestination>& destination = manager->destination();
    platform::ErrorPtr error;
    // The drawable is tried first, so a destination offering both is rendered to its drawable.
    if (destination->hasCurrentDrawable()) {
      error = renderStep_->renderTextureToCurrentDrawable(input, commandBuffer, destination->currentDrawable());
    } else if (destination->hasPixelBuffer()) {
      error = renderStep_->renderTextureToPixelBuffer(input, commandBuffer, destination->createPixelBuffer());
    } else {
      error = ZVRendererUtilities::errorWithDescription(kZVRendererPipelineErrorDomain, 2,
                                                        "Invalid destination for render");
    }
    if (error) return fail(manager, error);
  }

  // A pass whose work failed on the GPU produced nothing: its pipeline goes back with the error,
  // so that a failed stitch is tried again on the next tick.
  std::weak_ptr<ZVRendererPipeline> weakSelf = weak_from_this();
  // Added before the commit, as Metal requires. The weak reference keeps the command buffer from
  // prolonging the pipeline's life.
  commandBuffer->addCompletedHandler([weakSelf](platform::gpu::CommandBuffer& buffer) {
    const std::shared_ptr<ZVRendererPipeline> self = weakSelf.lock();
    if (!self) return;
    platform::ErrorPtr error;
    if (buffer.status() != platform::gpu::CommandBufferStatus::Completed) {
      // The fallback guarantees a non-null error for a failed buffer, as null means success to
      // pipelineFinished.
      error = buffer.error() ? buffer.error()
                             : ZVRendererUtilities::errorWithDescription(platform::gpu::kCommandBufferErrorDomain,
                                                                         platform::gpu::kCommandBufferErrorInternal,
                                                                         "The command buffer did not complete.");
    }
    self->pipelineFinished(error);
  });
  // The null returned next means only that the work was submitted; a GPU failure arrives later
  // through the handler.
  commandBuffer->commit();
  return nullptr;
}

// Reached from the completion handler, with null for success. Without a manager there is no pool
// to return to and no destination to inform.
void ZVRendererPipeline::pipelineFinished(const platform::ErrorPtr& error) {
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager_.lock();
  if (!manager) return;
  // Back in its pool before a data file's owner hears of the pass, so that the owner's next
  // pass, which may start from that very call, finds the stitch pipeline free.
  manager->freeRendererPipeline(shared_from_this(), error);
  // Told of successes as well as failures.
  if (manager->destination()->fileGenerator()) manager->destination()->fileGeneratorFinishPassWithError(error);
}

// Drops the texture but keeps the preparation and render step objects, which release their own
// resources and serve the next pass.
void ZVRendererPipeline::free() {
  renderTexture_.reset();
  if (inputPrep_) inputPrep_->free();
  if (renderStep_) renderStep_->free();
}
