/*
 * Connects the base class's run to a renderer and a file destination. The factory validates its
 * input, constructs the exporter and then wires everything in commonInit, which finally announces
 * readiness from a global queue. From there the base drives the work through the overridden
 * methods: one renders a pass, two expose the destination's serializers, and one lets the renderer
 * go. The exporter owns the renderer and destination, while they are handed only weak pointers
 * back to it, so no ownership cycle forms.
 */
#include "OmniraKit/Export/ZVSphericalDataFileExporter.h"

#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/Renderer/ZVRenderer.h"
#include "OmniraKit/Renderer/ZVRendererInputBundle.h"
#include "OmniraKit/Renderer/ZVRendererNadirFileDestination.h"
#include "OmniraKit/Renderer/ZVRendererSettings.h"
#include "OmniraKit/Renderer/ZVRendererWarpFileDestination.h"

std::shared_ptr<ZVSphericalDataFileExporter> ZVSphericalDataFileExporter::initWithSphericalAssetProvider(
    std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType, platform::URL outputURL,
    platform::Value options) {
  return initWithSphericalAssetProvider(std::move(provider), dataFileType, std::move(outputURL), std::move(options),
                                        platform::gpu::Device::createSystemDefault());
}

std::shared_ptr<ZVSphericalDataFileExporter> ZVSphericalDataFileExporter::initWithSphericalAssetProvider(
    std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType, platform::URL outputURL,
    platform::Value options, platform::gpu::DevicePtr device) {
  if (!provider || provider->assetIsStitched()) return nullptr;
  // Only these two have a destination: any other type would read and render the whole clip and
  // then fail for want of a serializer.
  if (dataFileType != ZVSphericalDataFileTypeWarp && dataFileType != ZVSphericalDataFileTypeNadir) return nullptr;
  std::shared_ptr<ZVSphericalDataFileExporter> exporter(
      new ZVSphericalDataFileExporter(std::move(provider), dataFileType, std::move(outputURL), std::move(options)));
  // The device must be stored before commonInit, which creates the renderer with it. commonInit
  // cannot move into the constructor, because shared_from_this works only once a shared_ptr owns
  // the object.
  exporter->device_ = std::move(device);
  exporter->commonInit();
  return exporter;
}

ZVSphericalDataFileExporter::~ZVSphericalDataFileExporter() = default;

void ZVSphericalDataFileExporter::commonInit() {
  setUpReading();
  const std::shared_ptr<ZVSphericalDataFileExporter> self =
      std::static_pointer_cast<ZVSphericalDataFileExporter>(shared_from_this());
  const std::weak_ptr<ZVFileDestinationCompletionDelegate> delegate = self;
  // The factory lets only two types through, so the else branch means warp.
  if (dataFileType() == ZVSphericalDataFileTypeNadir)
    fileDestination_ = ZVRendererNadirFileDestination::initWithStartingOffest(startingOffset(), delegate);
  else
    fileDestination_ = ZVRendererWarpFileDestination::initWithStartingOffest(startingOffset(), delegate);

  ZVRendererSettings settings(workingTextureSize(), platform::Size{}, 1, false, 2, options_);
  platform::Value overlapScales = getEACOverlapScales();
  auto bundle = std::make_shared<ZVRendererInputBundle>(
      std::weak_ptr<ZVPixelBufferProvider>(self), videoAssetProvider_->geoCalProvider(), std::move(overlapScales),
      getERSStabilizationParser(), sourceProjection(), true, std::weak_ptr<platform::media::PixelBuffer>());
  {
    std::lock_guard lock(mutex_);
    renderer_ = ZVRenderer::initWithMetalDevice(device_, std::move(bundle), std::move(settings), fileDestination_);
  }

  std::weak_ptr<ZVSphericalDataFileExporter> weakSelf = self;
  // The block holds a weak pointer, so a waiting announcement does not keep a dropped exporter
  // alive. It is queued last, when the destination and renderer are already in place.
  platform::DispatchQueue::global(platform::QueuePriority::Default)->async([weakSelf] {
    if (const auto exporter = weakSelf.lock()) exporter->readyForPixelBuffers();
  });
}

void ZVSphericalDataFileExporter::startWithProgressHandler(ProgressHandler handler) {
  // The handler is installed before the run starts, so the first report already has somewhere to
  // go.
  setDataFileExporterProgressBlock(std::move(handler));
  startRun();
}

platform::ErrorPtr ZVSphericalDataFileExporter::renderWaitingFrame() {
  rendererPunch_.setFOV(60.0f, identityMatrix(), 0);
  // The local shared pointer keeps the renderer alive for the whole pass, even if releaseRenderer
  // clears the member meanwhile. A renderer already gone is reported as no error.
  const std::shared_ptr<ZVRenderer> pass = renderer();
  if (!pass) return nullptr;  // released by the end of the run
  return pass->renderWithPunchState(&rendererPunch_);
}

// Null until commonInit has created the destination; the nadir getter below follows the same rule.
std::shared_ptr<ZVWarpSerializer> ZVSphericalDataFileExporter::writingWarpSerializer() const {
  return fileDestination_ ? fileDestination_->warpSerializer() : nullptr;
}

std::shared_ptr<ZVNadirSerializer> ZVSphericalDataFileExporter::writingNadirSerializer() const {
  return fileDestination_ ? fileDestination_->nadirSerializer() : nullptr;
}

void ZVSphericalDataFileExporter::releaseRenderer() {
  std::shared_ptr<ZVRenderer> released;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock makes renderer() return null from here on, and a second call finds
    // nothing left to release. The last reference held here is handed to another thread because
    // this may be running on one of the renderer's own completion threads.
    released.swap(renderer_);
  }
  releaseOnAnotherThread(std::move(released));
}

std::shared_ptr<ZVRenderer> ZVSphericalDataFileExporter::renderer() const {
  std::lock_guard lock(mutex_);
  return renderer_;
}
