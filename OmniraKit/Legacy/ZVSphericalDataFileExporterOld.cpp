/*
 * Connects the shared data-file run to an offline renderer of the older kind. Creation builds the
 * exporter first and then its renderer, which gets the exporter back as the object that feeds it
 * and hears from it. The renderer's readiness marks the run ready, renderWaitingFrame makes one
 * render request, and doneWithPixelBuffer reports that frame's end to the run. The writing
 * serializers belong to the same renderer, so they can be had only until releaseRenderer empties
 * the slot.
 */
#include "OmniraKit/Legacy/ZVSphericalDataFileExporterOld.h"

#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/Legacy/ZVRendererStateManagerOld.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderer.h"
#include "platform/dispatch/DispatchQueue.h"

std::shared_ptr<ZVSphericalDataFileExporterOld> ZVSphericalDataFileExporterOld::initWithSphericalAssetProvider(
    std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType, platform::URL outputURL,
    platform::Value options) {
  return initWithSphericalAssetProvider(std::move(provider), dataFileType, std::move(outputURL), std::move(options),
                                        platform::gpu::Device::createSystemDefault());
}

std::shared_ptr<ZVSphericalDataFileExporterOld> ZVSphericalDataFileExporterOld::initWithSphericalAssetProvider(
    std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType, platform::URL outputURL,
    platform::Value options, platform::gpu::DevicePtr device) {
  const RendererFactory factory = [device = std::move(device)](
                                      const std::shared_ptr<ZVSphericalDataFileExporterOld>& exporter,
                                      uint64_t stitchLevel, platform::Size workingTextureSize,
                                      const platform::Value& rendererOptions) -> std::shared_ptr<Renderer> {
    // The exporter is passed twice, once as frame source and once as writer. The punch size stays
    // empty, as this pass produces no picture.
    auto renderer = ZVSphericalNewRenderer::initWithMetalDevice(
        device, stitchLevel, exporter, exporter, exporter->videoAssetProvider()->geoCalProvider(), workingTextureSize,
        platform::Size{}, 1, rendererOptions);
    return ZVOfflineRenderPass::withNewRenderer(std::move(renderer));
  };
  return initWithSphericalAssetProvider(std::move(provider), dataFileType, std::move(outputURL), std::move(options),
                                        factory);
}

std::shared_ptr<ZVSphericalDataFileExporterOld> ZVSphericalDataFileExporterOld::initWithSphericalAssetProvider(
    std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType, platform::URL outputURL,
    platform::Value options, const RendererFactory& rendererFactory) {
  if (!provider || provider->assetIsStitched()) return nullptr;
  std::shared_ptr<ZVSphericalDataFileExporterOld> exporter(
      new ZVSphericalDataFileExporterOld(std::move(provider), dataFileType, std::move(outputURL), std::move(options)));
  // Kept out of the constructor because commonInit calls shared_from_this(), which works only once
  // a shared_ptr owns the object.
  exporter->commonInit(rendererFactory);
  return exporter;
}

ZVSphericalDataFileExporterOld::~ZVSphericalDataFileExporterOld() = default;

std::string_view ZVSphericalDataFileExporterOld::startOffsetKey() const {
  return isWarpFile() ? warpSerializerOffsetKey : nadirSerializerOffsetKey;
}

void ZVSphericalDataFileExporterOld::commonInit(const RendererFactory& rendererFactory) {
  // The start offset must be in options_ before the factory runs, because the renderer is given
  // options_ there.
  setUpReading();
  // The renderer's writing serializer starts its rows at the clip's telemetry time.
  options_.dictionaryPtr()->set(platform::Value(startOffsetKey()),
                                platform::Value::object(std::make_shared<platform::media::Time>(startingOffset())));
  const auto self = std::static_pointer_cast<ZVSphericalDataFileExporterOld>(shared_from_this());
  // Called with mutex_ free: the factory receives the exporter, and a call back into renderer()
  // would lock the same non-recursive mutex and hang. An empty factory leaves the renderer null,
  // which startWithProgressHandler turns into an error.
  std::shared_ptr<Renderer> renderer =
      rendererFactory ? rendererFactory(self, stitchLevel(), workingTextureSize(), options_) : nullptr;
  std::lock_guard lock(mutex_);
  renderer_ = std::move(renderer);
}

void ZVSphericalDataFileExporterOld::startWithProgressHandler(ProgressHandler handler) {
  // The handler goes in before the run starts, so that a run ending at once with the error can
  // still report to it.
  setDataFileExporterProgressBlock(std::move(handler));
  // Without a renderer no readiness would ever come, and the run would wait for good.
  startRun(renderer() ? nullptr : cannotStartError());
}

void ZVSphericalDataFileExporterOld::readyForPixelBuffers() {
  // The queued block holds only a weak reference, so a readiness still waiting in the queue does
  // not keep a dropped exporter alive; if the exporter is gone, the block does nothing.
  std::weak_ptr<ZVSphericalDataFileRun> weakSelf = weak_from_this();
  platform::DispatchQueue::global(platform::QueuePriority::Default)->async([weakSelf] {
    if (const auto self = weakSelf.lock())
      std::static_pointer_cast<ZVSphericalDataFileExporterOld>(self)->markRendererReady();
  });
}

void ZVSphericalDataFileExporterOld::doneWithPixelBuffer(const platform::media::PixelBufferPtr&,
                                                         const platform::ErrorPtr& error) {
  // A frame the renderer ended with an error fails the run rather than leave it waiting.
  frameDone(error);
}

platform::ErrorPtr ZVSphericalDataFileExporterOld::renderWaitingFrame() {
  const std::shared_ptr<Renderer> pass = renderer();
  if (!pass) return nullptr;  // released by the end of the run
  // The view is the same for every frame, as nothing is drawn from it; what counts is that the
  // renderer processes the waiting frame.
  return pass->renderWithFOV(60.0f, identityMatrix(), 0);
}

std::shared_ptr<ZVWarpSerializer> ZVSphericalDataFileExporterOld::writingWarpSerializer() const {
  // The local copy keeps the renderer alive through the call even if releaseRenderer() empties the
  // slot meanwhile. After the release the result is null.
  const std::shared_ptr<Renderer> pass = renderer();
  return pass ? pass->getWritingWarpSerializer() : nullptr;
}

std::shared_ptr<ZVNadirSerializer> ZVSphericalDataFileExporterOld::writingNadirSerializer() const {
  const std::shared_ptr<Renderer> pass = renderer();
  return pass ? pass->getWritingNadirSerializer() : nullptr;
}

void ZVSphericalDataFileExporterOld::releaseRenderer() {
  // The swap happens under the lock and the reference is given up after it, so the renderer's
  // destructor never runs with mutex_ held here. A second call finds the slot empty and passes on
  // a null pointer.
  std::shared_ptr<Renderer> released;
  {
    std::lock_guard lock(mutex_);
    released.swap(renderer_);
  }
  releaseOnAnotherThread(std::move(released));
}

std::shared_ptr<ZVSphericalDataFileExporterOld::Renderer> ZVSphericalDataFileExporterOld::renderer() const {
  std::lock_guard lock(mutex_);
  return renderer_;
}
