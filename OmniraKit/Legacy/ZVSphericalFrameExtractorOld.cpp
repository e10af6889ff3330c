/*
 * Supplies the shared frame extraction with a renderer for each request and carries out its draw
 * calls. The many init overloads fill in missing arguments and end in the one that takes a
 * renderer factory. For a request, makeRendererForRequest calls that factory, and the view is
 * drawn when two things have both happened, in either order: the renderer is stored and it has
 * announced that it is ready. The renderer pointer and the two flags that track this share one
 * mutex, which is not held while the factory runs or a frame is drawn.
 */
#include "OmniraKit/Legacy/ZVSphericalFrameExtractorOld.h"

#include <utility>
#include <vector>

#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderer.h"

ZVSphericalFrameExtractorOld::~ZVSphericalFrameExtractorOld() = default;

std::shared_ptr<ZVSphericalFrameExtractorOld> ZVSphericalFrameExtractorOld::initWithSphericalVideoAssetProvider(
    Provider provider, platform::Value options, std::optional<platform::Bytes> keyframingState,
    RendererFactory rendererFactory) {
  std::shared_ptr<ZVSphericalFrameExtractorOld> extractor(
      new ZVSphericalFrameExtractorOld(std::move(provider), std::move(rendererFactory)));
  // Runs once the shared_ptr owns the extractor, not inside the constructor, where
  // shared_from_this() could not be used yet.
  extractor->configure(std::move(options), std::move(keyframingState));
  return extractor;
}

std::shared_ptr<ZVSphericalFrameExtractorOld> ZVSphericalFrameExtractorOld::initWithSphericalVideoAssetProvider(
    Provider provider, platform::Value options, std::optional<platform::Bytes> keyframingState,
    platform::gpu::DevicePtr device) {
  if (!device) device = platform::gpu::Device::createSystemDefault();
  // The factory owns the device, so each request's renderer is made on the same one. The extractor
  // comes in as an argument instead of being captured: the extractor stores this factory, and a
  // captured shared_ptr to it would form a cycle that is never freed.
  RendererFactory factory = [device = std::move(device)](
                                const std::shared_ptr<ZVSphericalFrameExtractorOld>& extractor, uint64_t stitchLevel,
                                platform::Size working, platform::Size punch, uint64_t outputProjection,
                                const platform::Value& rendererOptions) {
    return ZVOfflineRenderPass::withNewRenderer(ZVSphericalNewRenderer::initWithMetalDevice(
        device, stitchLevel, extractor, extractor, extractor->videoAssetProvider()->geoCalProvider(), working, punch,
        outputProjection, rendererOptions));
  };
  return initWithSphericalVideoAssetProvider(std::move(provider), std::move(options), std::move(keyframingState),
                                             std::move(factory));
}

std::shared_ptr<ZVSphericalFrameExtractorOld> ZVSphericalFrameExtractorOld::initWithSphericalVideoAssetProvider(
    Provider provider) {
  // The null device is spelled as a DevicePtr to choose the device overload; a bare nullptr would
  // convert to a RendererFactory as well.
  return initWithSphericalVideoAssetProvider(std::move(provider), {}, std::nullopt, platform::gpu::DevicePtr());
}

std::shared_ptr<ZVSphericalFrameExtractorOld> ZVSphericalFrameExtractorOld::initWithSphericalVideoAssetProvider(
    Provider provider, platform::gpu::DevicePtr device) {
  return initWithSphericalVideoAssetProvider(std::move(provider), {}, std::nullopt, std::move(device));
}

std::shared_ptr<ZVSphericalFrameExtractorOld> ZVSphericalFrameExtractorOld::initWithSphericalVideoAssetProvider(
    Provider provider, std::optional<platform::Bytes> keyframingState) {
  return initWithSphericalVideoAssetProvider(std::move(provider), {}, std::move(keyframingState),
                                             platform::gpu::DevicePtr());
}

std::shared_ptr<ZVSphericalFrameExtractorOld> ZVSphericalFrameExtractorOld::initWithSphericalVideoAssetProvider(
    Provider provider, std::optional<platform::Bytes> keyframingState, platform::gpu::DevicePtr device) {
  return initWithSphericalVideoAssetProvider(std::move(provider), {}, std::move(keyframingState), std::move(device));
}

std::shared_ptr<ZVSphericalFrameExtractorOld> ZVSphericalFrameExtractorOld::initWithSphericalVideoAssetProvider(
    Provider provider, platform::Value options) {
  return initWithSphericalVideoAssetProvider(std::move(provider), std::move(options), std::nullopt,
                                             platform::gpu::DevicePtr());
}

std::shared_ptr<ZVSphericalFrameExtractorOld> ZVSphericalFrameExtractorOld::initWithSphericalVideoAssetProvider(
    Provider provider, platform::Value options, platform::gpu::DevicePtr device) {
  return initWithSphericalVideoAssetProvider(std::move(provider), std::move(options), std::nullopt,
                                             std::move(device));
}

std::shared_ptr<ZVSphericalFrameExtractorOld> ZVSphericalFrameExtractorOld::initWithSphericalVideoAssetProvider(
    Provider provider, platform::Value options, std::optional<platform::Bytes> keyframingState) {
  return initWithSphericalVideoAssetProvider(std::move(provider), std::move(options), std::move(keyframingState),
                                             platform::gpu::DevicePtr());
}

void ZVSphericalFrameExtractorOld::makeRendererForRequest(uint64_t stitchLevel, platform::Size workingTextureSize,
                                                          platform::Size punchTextureSize, uint64_t outputProjection) {
  const auto self = std::static_pointer_cast<ZVSphericalFrameExtractorOld>(shared_from_this());
  {
    // Both flags are cleared before the factory runs. If rendererMade_ were still true from the
    // last request, an early readiness of the new renderer would go straight to viewAndRender()
    // and draw with the old one.
    std::lock_guard lock(mutex_);
    rendererMade_ = false;
    readyBeforeMade_ = false;
  }
  // The renderer of the last request stays until this one replaces it.
  std::shared_ptr<ZVOfflineRenderPass> renderer =
      rendererFactory_ ? rendererFactory_(self, stitchLevel, workingTextureSize, punchTextureSize, outputProjection,
                                          options_)
                       : nullptr;
  const bool made = renderer != nullptr;
  bool ready = false;
  {
    // Storing the renderer, marking it made and taking the early readiness form one locked step. A
    // readiness therefore falls on one side: before it, readyBeforeMade_ is set and this method
    // draws; after it, readyForPixelBuffers() sees rendererMade_ and draws itself. Split up, a
    // readiness between the steps could be lost or drawn twice.
    std::lock_guard lock(mutex_);
    renderer_ = std::move(renderer);
    rendererMade_ = true;
    ready = std::exchange(readyBeforeMade_, false);
  }
  // Without a renderer no readiness would come, and the client would never hear back.
  if (!made)
    rendererFailed(makeError(kExtractFailed, "Frame Extract failed."));
  else if (ready)
    viewAndRender();
}

void ZVSphericalFrameExtractorOld::readyForPixelBuffers() {
  {
    std::lock_guard lock(mutex_);
    if (!rendererMade_) {
      readyBeforeMade_ = true;
      return;
    }
  }
  // Called after the lock is released, since drawing goes through renderPunch, and renderer()
  // takes the same mutex.
  viewAndRender();
}

platform::ErrorPtr ZVSphericalFrameExtractorOld::renderPunch(const ZVRendererPunch& punch, bool motion) {
  const std::shared_ptr<ZVOfflineRenderPass> renderer = this->renderer();
  if (!renderer) return makeError(kExtractFailed, "Frame Extract failed.");
  const ZVRendererPunchData& data = punch.punchData();
  // A still without motion uses the first rotation and field of view only, whatever the sample
  // count, so both arrays need at least one entry.
  if (!motion) return renderer->renderWithFOV(data.fovs[0], data.cameraRotations[0], punch.aspectRatio());
  std::vector<ZVRendererMotionSample> samples(size_t(data.sampleCount));
  // Pairs the two arrays by index, so each must hold at least sampleCount entries: with a count of
  // 3, samples[2] gets cameraRotations[2] and fovs[2].
  for (int32_t i = 0; i < data.sampleCount; ++i) samples[size_t(i)] = {data.cameraRotations[size_t(i)], data.fovs[size_t(i)]};
  return renderer->renderWithMotion(samples, data.sampleCount, punch.aspectRatio());
}

std::shared_ptr<ZVOfflineRenderPass> ZVSphericalFrameExtractorOld::renderer() const {
  // The caller gets its own reference, so a draw under way keeps its renderer even when the next
  // request replaces renderer_.
  std::lock_guard lock(mutex_);
  return renderer_;
}
