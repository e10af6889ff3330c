/*
 * Runs one export by standing between the stitcher export run and the older renderer. The factory
 * builds the run and registers the new exporter with it as renderer adapter. A start call passes
 * to the run with the client's handler wrapped, and from then on the renderer pulls frames and
 * returns buffers through this object. Readiness reported by the renderer opens the gate that
 * holds back the start given to `whenReady`. The renderer pointer and its last error share one
 * mutex, while the client delegate sits behind its own lock in the relay.
 */
#include "OmniraKit/Legacy/ZVSphericalStitcherExporterOld.h"

#include <cmath>

#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderer.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

platform::ErrorPtr exporterError(int64_t code, std::string_view description) {
  return ZVRendererUtilities::errorWithDescription(kZVSphericalStitcherExporterErrorDomain, code, description);
}

// A client handler as the run's: the client hears of this exporter, not of the run (of none once
// the exporter is gone).
template <class RunHandler, class Handler>
RunHandler relay(std::weak_ptr<ZVSphericalStitcherExporterOld> weak, Handler handler) {
  // An empty handler has to stay empty for the run: wrapped in a lambda it would look set, and
  // calling it would throw `bad_function_call`.
  if (!handler) return nullptr;
  // The run may keep this lambda and the exporter owns the run, so a strong pointer here could tie
  // the two in a cycle. The generic parameters let one relay fit all three handler shapes.
  return [weak = std::move(weak), handler = std::move(handler)](ZVSphericalStitcherExporter*, auto... values) {
    // The temporary from `lock()` lives until the end of this statement, so the raw pointer holds
    // for the length of the client's call and no longer.
    handler(weak.lock().get(), std::move(values)...);
  };
}

}  // namespace

// Hands the run's thumbnail notice to the client's delegate, which the run does not know.
class ZVSphericalStitcherExporterOld::DelegateRelay : public ZVSphericalStitcherExporterDelegate {
 public:
  void thumbnailAvailable(const Image& thumbnail, const platform::URL& exportURL) override {
    // `delegate()` returns a strong reference and releases the mutex before the call, so a client
    // may change the delegate from inside its callback without deadlocking.
    if (const auto client = delegate()) client->thumbnailAvailable(thumbnail, exportURL);
  }
  std::shared_ptr<ZVSphericalStitcherExporterOldDelegate> delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<ZVSphericalStitcherExporterOldDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
  }

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<ZVSphericalStitcherExporterOldDelegate> delegate_;
};

std::shared_ptr<ZVSphericalStitcherExporterOld> ZVSphericalStitcherExporterOld::initWithSphericalAssetProvider(
    Provider provider, std::optional<platform::URL> outputURL, platform::Value options, platform::ByteView keyframingState,
    platform::gpu::DevicePtr device) {
  return initWithSphericalAssetProvider(std::move(provider), wholeClip(), 3, std::move(outputURL), std::move(options),
                                        keyframingState, std::move(device));
}

std::shared_ptr<ZVSphericalStitcherExporterOld> ZVSphericalStitcherExporterOld::initWithSphericalAssetProvider(
    Provider provider, TimeRange additionalTimeRangeOnAsset, uint64_t writerOutputType,
    std::optional<platform::URL> outputURL, platform::Value options, platform::ByteView keyframingState,
    platform::gpu::DevicePtr device) {
  // The constructor is private, which rules out `make_shared`. The object must be owned by a
  // `shared_ptr` before the calls below, and `weak_from_this` depends on it later.
  std::shared_ptr<ZVSphericalStitcherExporterOld> exporter(new ZVSphericalStitcherExporterOld());
  // The device is settled before the run is built, so that the run and the renderer made later use
  // the same one.
  exporter->device_ = device ? std::move(device) : platform::gpu::Device::createSystemDefault();
  exporter->run_ = Run::initWithSphericalAssetProvider(std::move(provider), additionalTimeRangeOnAsset, writerOutputType,
                                                       std::move(outputURL), std::move(options), keyframingState,
                                                       exporter->device_);
  exporter->run_->setRendererAdapter(std::static_pointer_cast<ZVStitcherExportRendererAdapter>(exporter));
  // Held frames step by the frame time to the nearest nanosecond.
  if (exporter->run_->exportShiftedFrames() > 0) {
    exporter->run_->setVideoPresentationStep(presentationStepForFrameRate(exporter->run_->frameRate()));
  }
  // Made for every exporter, with or without a client delegate, which is why the delegate getter
  // and setter use it without a null check.
  exporter->delegateRelay_ = std::make_shared<DelegateRelay>();
  exporter->run_->setExporterDelegate(exporter->delegateRelay_);
  return exporter;
}

ZVSphericalStitcherExporterOld::~ZVSphericalStitcherExporterOld() = default;

platform::media::Time ZVSphericalStitcherExporterOld::presentationStepForFrameRate(float frameRate) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative rates;
  // infinity needs the second test. A rate of 60 gives 16666666.67, rounded to 16666667 billionths
  // of a second.
  if (!(frameRate > 0) || !std::isfinite(frameRate)) return Time::invalid();
  return Time::make(std::llround(1e9 / static_cast<double>(frameRate)), 1000000000);
}

// ---- Client operations.

void ZVSphericalStitcherExporterOld::startStitchingWithProgressHandler(ProgressHandler handler) {
  run_->startStitchingWithProgressHandler(relay<Run::ProgressHandler>(weak_from_this(), std::move(handler)));
}

void ZVSphericalStitcherExporterOld::startStitchingWithCompletionHandler(CountingProgressHandler handler) {
  run_->startStitchingWithCompletionHandler(relay<Run::CountingProgressHandler>(weak_from_this(), std::move(handler)));
}

void ZVSphericalStitcherExporterOld::stitchFirstFrameForVideo(FirstFrameHandler handler) {
  run_->stitchFirstFrameForVideo(relay<Run::FirstFrameHandler>(weak_from_this(), std::move(handler)));
}

std::shared_ptr<ZVSphericalStitcherExporterOldDelegate> ZVSphericalStitcherExporterOld::exporterDelegate() const {
  return delegateRelay_->delegate();
}

void ZVSphericalStitcherExporterOld::setExporterDelegate(std::weak_ptr<ZVSphericalStitcherExporterOldDelegate> delegate) {
  delegateRelay_->setDelegate(std::move(delegate));
}

uint64_t ZVSphericalStitcherExporterOld::stitchLevel() const {
  return run_->outputPhoto() || run_->videoWarp() ? 2 : 1;
}

// ---- Frame source.

bool ZVSphericalStitcherExporterOld::mediaNeedsToBeStitched() {
  const auto& provider = run_->assetProvider();
  return provider ? !provider->assetIsStitched() : false;
}

int64_t ZVSphericalStitcherExporterOld::sourceProjection() {
  const auto& provider = run_->assetProvider();
  return provider ? provider->assetProjection() : 1;
}

platform::Value ZVSphericalStitcherExporterOld::getEACOverlapScales() {
  // Only a video provider carries these scales. A photo provider, no provider, or a video without
  // scales gives a null value.
  const auto video = std::dynamic_pointer_cast<ZVSphericalVideoAssetProvider>(run_->assetProvider());
  if (!video || !video->eacOverlapScales()) return {};
  const auto& scales = *video->eacOverlapScales();
  return platform::Value(platform::Value::Array(scales.begin(), scales.end()));
}

std::shared_ptr<ZVERSStabilizationParser> ZVSphericalStitcherExporterOld::getERSStabilizationParser() {
  const auto& provider = run_->assetProvider();
  return provider ? provider->stabilizationParser() : nullptr;
}

void ZVSphericalStitcherExporterOld::readyForPixelBuffers() {
  // The renderer may tell of it from inside its own completion: the run starts elsewhere.
  std::weak_ptr<ZVSphericalStitcherExporterOld> weak = weak_from_this();
  // The weak capture means a queued block does not keep an abandoned exporter alive; if it has
  // gone, nothing is opened.
  ZVSphericalUtilities::executeBlockOnBackgroundThread([weak] {
    if (const auto self = weak.lock()) self->gate_.open();
  });
}

// ---- Renderer.

platform::ErrorPtr ZVSphericalStitcherExporterOld::createRenderer() {
  // With a render pass installed `renderer_` stays null, and `render` turns to the pass before it
  // looks for a renderer.
  if (renderPass_) return nullptr;
  const auto self = shared_from_this();
  const auto& provider = run_->assetProvider();
  auto renderer = ZVSphericalNewRenderer::initWithMetalDevice(
      device_, stitchLevel(), std::static_pointer_cast<ZVPixelBufferProviderOld>(self),
      std::static_pointer_cast<ZVWriterProvider>(self), provider ? provider->geoCalProvider() : nullptr,
      run_->workingTextureSize(), run_->punchTextureSize(), run_->outputProjection(), run_->options());
  if (!renderer) return exporterError(789, "Couldn't start stitch.");
  // The lock covers only the assignment. A failure reported while the renderer is being set up
  // would come through `rendererFailed`, which needs this same non-recursive mutex.
  std::lock_guard lock(rendererMutex_);
  renderer_ = std::move(renderer);
  return nullptr;
}

void ZVSphericalStitcherExporterOld::rendererFailed(const platform::ErrorPtr& error) {
  {
    // The inner scope frees the mutex before the run is told, since a failing run can come back
    // through `releaseRenderer`, which locks it again.
    std::lock_guard lock(rendererMutex_);
    rendererFailedError_ = error;
  }
  run_->rendererFailed(error);
}

platform::ErrorPtr ZVSphericalStitcherExporterOld::rendererFailedError() const {
  std::lock_guard lock(rendererMutex_);
  return rendererFailedError_;
}

std::shared_ptr<ZVSphericalNewRenderer> ZVSphericalStitcherExporterOld::renderer() const {
  std::lock_guard lock(rendererMutex_);
  return renderer_;
}

platform::ErrorPtr ZVSphericalStitcherExporterOld::render(const ZVRendererPunch& punch) {
  if (renderPass_) return renderPass_(punch);
  const auto renderer = this->renderer();
  // There is no renderer before `createRenderer` or after `releaseRenderer`. The local strong
  // pointer keeps it alive through the pass even if it is released meanwhile.
  if (!renderer) return exporterError(501, "Error occured during export.");
  const auto& data = punch.punchData();
  // Sample i pairs rotation i with field of view i, so a count of 4 makes four samples. A count of
  // one or less takes the plain pass with the first entry.
  if (data.sampleCount > 1) {
    std::vector<MotionBlurPunchSample> samples(static_cast<size_t>(data.sampleCount));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = MotionBlurPunchSample{data.cameraRotations[i], data.fovs[i]};
    return renderer->renderWithMotion(samples, data.sampleCount, punch.aspectRatio());
  }
  return renderer->renderWithFOV(data.fovs[0], data.cameraRotations[0], punch.aspectRatio());
}

void ZVSphericalStitcherExporterOld::releaseRenderer() {
  std::shared_ptr<ZVSphericalNewRenderer> renderer;
  {
    std::lock_guard lock(rendererMutex_);
    // Moving the pointer out under the lock leaves the member null: a second release returns
    // below, and a later `render` reports error 501.
    renderer = std::move(renderer_);
  }
  if (!renderer) return;
  // The end may be reached inside the renderer's own completion: it is let go elsewhere.
  ZVSphericalUtilities::executeBlockOnBackgroundThread([renderer = std::move(renderer)] {});
}
