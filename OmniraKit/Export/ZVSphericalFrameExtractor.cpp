/*
 * Draws the requested still with a ZVRenderer on a GPU device, as the renderer half of the base
 * class's request. The factories build an extractor with its options, keyframing state and pixel
 * buffer destination. For each request the base calls makeRendererForRequest(), which stores a new
 * renderer and calls viewAndRender(); the chosen view then comes back through renderPunch(). The
 * renderer and the last punch are shared between threads, so they are read and written under
 * mutex_.
 */
#include "OmniraKit/Export/ZVSphericalFrameExtractor.h"

#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/Renderer/ZVRenderer.h"
#include "OmniraKit/Renderer/ZVRendererInputBundle.h"
#include "OmniraKit/Renderer/ZVRendererPixelBufferDestination.h"
#include "OmniraKit/Renderer/ZVRendererSettings.h"

ZVSphericalFrameExtractor::~ZVSphericalFrameExtractor() = default;

std::shared_ptr<ZVSphericalFrameExtractor> ZVSphericalFrameExtractor::initWithSphericalVideoAssetProvider(
    Provider provider, platform::Value options, std::optional<platform::Bytes> keyframingState,
    platform::gpu::DevicePtr device) {
  // A null device means the system default, which is what the short forms below rely on.
  if (!device) device = platform::gpu::Device::createSystemDefault();
  std::shared_ptr<ZVSphericalFrameExtractor> extractor(
      new ZVSphericalFrameExtractor(std::move(provider), std::move(device)));
  extractor->configure(std::move(options), std::move(keyframingState));
  // The destination needs a weak pointer to the extractor, so it is made only once a shared_ptr
  // owns the object. The extractor keeps the destination, and a strong pointer back would be a
  // cycle that keeps both alive.
  extractor->destination_ = std::make_shared<ZVRendererPixelBufferDestination>(
      std::weak_ptr<ZVDestinationPixelBufferProvider>(extractor));
  return extractor;
}

std::shared_ptr<ZVSphericalFrameExtractor> ZVSphericalFrameExtractor::initWithSphericalVideoAssetProvider(
    Provider provider) {
  return initWithSphericalVideoAssetProvider(std::move(provider), {}, std::nullopt, nullptr);
}

std::shared_ptr<ZVSphericalFrameExtractor> ZVSphericalFrameExtractor::initWithSphericalVideoAssetProvider(
    Provider provider, platform::gpu::DevicePtr device) {
  return initWithSphericalVideoAssetProvider(std::move(provider), {}, std::nullopt, std::move(device));
}

std::shared_ptr<ZVSphericalFrameExtractor> ZVSphericalFrameExtractor::initWithSphericalVideoAssetProvider(
    Provider provider, platform::Value options) {
  return initWithSphericalVideoAssetProvider(std::move(provider), std::move(options), std::nullopt, nullptr);
}

std::shared_ptr<ZVSphericalFrameExtractor> ZVSphericalFrameExtractor::initWithSphericalVideoAssetProvider(
    Provider provider, platform::Value options, std::optional<platform::Bytes> keyframingState) {
  return initWithSphericalVideoAssetProvider(std::move(provider), std::move(options), std::move(keyframingState),
                                             nullptr);
}

void ZVSphericalFrameExtractor::makeRendererForRequest(uint64_t stitchLevel, platform::Size workingTextureSize,
                                                       platform::Size punchTextureSize, uint64_t outputProjection) {
  ZVRendererSettings settings(workingTextureSize, punchTextureSize, outputProjection, false, stitchLevel, options_);
  // The frame slot is passed weakly too, since the extractor holds the renderer that receives this
  // bundle.
  auto bundle = std::make_shared<ZVRendererInputBundle>(
      std::weak_ptr<ZVPixelBufferProvider>(weak_from_this()), videoAssetProvider_->geoCalProvider(),
      getEACOverlapScales(), getERSStabilizationParser(), sourceProjection(), mediaNeedsToBeStitched(),
      std::weak_ptr<platform::media::PixelBuffer>());
  auto renderer = ZVRenderer::initWithMetalDevice(device_, std::move(bundle), std::move(settings), destination_);
  {
    // The lock ends before viewAndRender(), because that leads to renderPunch(), which takes the
    // same non-recursive mutex.
    std::lock_guard lock(mutex_);
    renderer_ = std::move(renderer);
  }
  // This renderer is ready as soon as it exists.
  viewAndRender();
}

// The motion flag is ignored: a single view and a motion-blur run take the same call.
platform::ErrorPtr ZVSphericalFrameExtractor::renderPunch(const ZVRendererPunch& punch, bool) {
  std::shared_ptr<ZVRenderer> renderer;
  {
    std::lock_guard lock(mutex_);
    // The local shared_ptr keeps the renderer alive while it draws outside the lock, even if
    // renderer_ is replaced meanwhile.
    renderer = renderer_;
    rendererPunch_ = punch;
  }
  // Without a renderer the caller gets error 103, which ends the request.
  if (!renderer) return makeError(kExtractFailed, "Frame Extract failed.");
  return renderer->renderWithPunchState(&punch);
}

std::shared_ptr<ZVRenderer> ZVSphericalFrameExtractor::renderer() const {
  std::lock_guard lock(mutex_);
  return renderer_;
}

// Returns a copy, so a later render cannot change it under the caller.
ZVRendererPunch ZVSphericalFrameExtractor::rendererPunch() const {
  std::lock_guard lock(mutex_);
  return rendererPunch_;
}
