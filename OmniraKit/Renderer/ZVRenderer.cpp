/*
 * Decides on each tick which pipeline the state manager should run: render only, stitch only, or
 * both. The choice rests on whether a new source frame is due and on the kind of destination.
 * Errors come back as return values, except those of a stitch sent to the background queue. The
 * state manager is fetched afresh through an atomic load in each call, so a call keeps the one it
 * started with even if another is set meanwhile.
 */
#include "OmniraKit/Renderer/ZVRenderer.h"

#include "OmniraKit/Renderer/ZVRendererPipeline.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

std::shared_ptr<ZVRenderer> ZVRenderer::initWithMetalDevice(platform::gpu::DevicePtr device,
                                                            std::shared_ptr<ZVRendererInputBundle> inputBundle,
                                                            ZVRendererSettings renderSettings,
                                                            std::shared_ptr<ZVRendererDestination> destination) {
  std::shared_ptr<ZVRenderer> renderer(new ZVRenderer());
  renderer->inputBundle_ = inputBundle ? std::move(inputBundle) : std::make_shared<ZVRendererInputBundle>();
  renderer->settings_ = std::move(renderSettings);
  renderer->destination_ = destination ? std::move(destination) : std::make_shared<ZVRendererDestination>();
  // Made last because it is built from the bundle, settings and destination stored just above,
  // with the defaults already standing in for missing ones.
  renderer->stateManager_ = ZVRendererStateManager::initWithMetalDevice(std::move(device), *renderer->inputBundle_,
                                                                        renderer->settings_, renderer->destination_);
  return renderer;
}

bool ZVRenderer::needToGenerateNewSourceFrame() const {
  const std::shared_ptr<ZVPixelBufferProvider> provider = inputBundle_->pixelBufferProvider();
  if (provider && provider->hasNewPixelBuffer()) return true;
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager();
  // The first process counts as needing a source frame even when the provider reports nothing new.
  // Without a manager the answer is false, and the render-only attempt that follows then reports
  // the error.
  return manager && manager->isFirstProcess();
}

platform::ErrorPtr ZVRenderer::executePipelineOfType(int64_t type, const ZVRendererPunch* punch) {
  const std::shared_ptr<ZVRendererStateManager> manager = stateManager();
  if (!manager)
    return ZVRendererUtilities::errorWithDescription(kZVRendererStateManagerErrorDomain, 2,
                                                     "Objects needed for render pipeline not present.");
  platform::ErrorPtr error;
  const std::shared_ptr<ZVRendererPipeline> pipeline = manager->getRendererPipelineOfType(type, punch, &error);
  return pipeline ? pipeline->execute() : error;
}

platform::ErrorPtr ZVRenderer::renderWithPunchState(const ZVRendererPunch* punch) {
  if (!needToGenerateNewSourceFrame()) return executePipelineOfType(ZVRendererPipelineTypeRenderOnly, punch);
  if (destination_->hasCurrentDrawable()) {
    // The queued block holds the renderer weakly, so a waiting stitch does not keep it alive; once
    // started, the locked pointer does. Its error is dropped, so the tick's result speaks only for
    // the render below.
    std::weak_ptr<ZVRenderer> weakSelf = weak_from_this();
    platform::DispatchQueue::global(platform::QueuePriority::High)->async([weakSelf] {
      if (const auto self = weakSelf.lock()) self->executePipelineOfType(ZVRendererPipelineTypeStitchOnly, nullptr);
    });
    return executePipelineOfType(ZVRendererPipelineTypeRenderOnly, punch);
  }
  if (destination_->fileGenerator()) return executePipelineOfType(ZVRendererPipelineTypeStitchOnly, nullptr);
  // With no screen to keep responsive, the frame is stitched and rendered in one pass, so the
  // output shows the new source frame.
  return executePipelineOfType(ZVRendererPipelineTypeStitchAndRender, punch);
}

void ZVRenderer::updateWithRendererSettings(const ZVRendererSettings& settings) {
  if (const auto manager = stateManager()) manager->updateRendererSettings(&settings);
}

void ZVRenderer::updateOptions(const platform::Value& options) {
  if (const auto manager = stateManager()) manager->updateOptions(options);
}

void ZVRenderer::updateFullScreen(bool fullScreen) {
  if (const auto manager = stateManager()) manager->updateFullScreen(fullScreen);
}
