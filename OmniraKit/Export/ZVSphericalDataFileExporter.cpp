#include "OmniraKit/Export/ZVSphericalDataFileExporter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Renderer/ZVRenderer.h"
#include "OmniraKit/Renderer/ZVRendererInputBundle.h"
#include "OmniraKit/Renderer/ZVRendererNadirFileDestination.h"
#include "OmniraKit/Renderer/ZVRendererSettings.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "OmniraKit/Renderer/ZVRendererWarpFileDestination.h"

namespace {

using platform::media::Time;
using platform::media::TimeRange;

}  // namespace

platform::ErrorPtr ZVSphericalDataFileExporter::makeError(int64_t code, std::string_view message) {
  return ZVRendererUtilities::errorWithDescription(kZVSphericalDataFileExporterErrorDomain, code, message);
}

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
      new ZVSphericalDataFileExporter(std::move(provider), std::move(outputURL)));
  exporter->options_ = std::move(options);
  exporter->device_ = std::move(device);
  exporter->dataFileType_ = dataFileType;
  exporter->additionalClipTimeRange_ = TimeRange::make(Time::zero(), Time::positiveInfinity());
  exporter->commonInit();
  return exporter;
}

ZVSphericalDataFileExporter::~ZVSphericalDataFileExporter() = default;

void ZVSphericalDataFileExporter::commonInit() {
  queue_ = platform::DispatchQueue::createSerial("com.exporter.main.queue");
  appInBackgroundQueue_ = platform::DispatchQueue::createSerial("com.exporter.background.queue");
  totalFrames_ = 0;
  numFramesProcessed_ = 0;
  latestPresentationTime_ = Time::invalid();
  startingPresentationTime_ = Time::invalid();

  const auto& provider = videoAssetProvider_;
  provider->setupAssets(nullptr);
  if (!options_.isDictionary()) options_ = platform::Value(platform::Dictionary());

  const Time startingOffset = provider->clipTimeRange().start + provider->telemetryOffset();
  const std::weak_ptr<ZVFileDestinationCompletionDelegate> delegate = weak_from_this();
  if (dataFileType_ == ZVSphericalDataFileTypeNadir)
    fileDestination_ = ZVRendererNadirFileDestination::initWithStartingOffest(startingOffset, delegate);
  else
    fileDestination_ = ZVRendererWarpFileDestination::initWithStartingOffest(startingOffset, delegate);

  const platform::Size working =
      ZVSphericalUtilities::calculateWorkingTextureSizeFromInput(provider->assetSize(), 6, provider->assetProjection());
  frameRate_ = provider->frameRate();
  isogDelay_ = ZVSphericalUtilities::computeIsogDelayUsingFrameRate(frameRate_);

  if (additionalClipTimeRange_.duration < Time::positiveInfinity())
    outputClipTimeRange_ = TimeRange::make(provider->clipTimeRange().start + additionalClipTimeRange_.start,
                                           additionalClipTimeRange_.duration);
  else
    outputClipTimeRange_ = provider->clipTimeRange();

  if (provider->frontURL() && provider->backURL())
    coordinator_ = ZVVideoReaderCoordinator::initWithFrontURL(*provider->frontURL(), *provider->backURL(),
                                                              outputClipTimeRange_);
  else if (provider->singleURL())
    coordinator_ = ZVVideoReaderCoordinator::initWithSingleURL(*provider->singleURL(), outputClipTimeRange_);
  else if (provider->stitchedURL())
    coordinator_ = ZVVideoReaderCoordinator::initWithSingleURL(*provider->stitchedURL(), outputClipTimeRange_);
  dataExportDuration_ = coordinator_ ? coordinator_->timeRange().duration : Time::zero();
  startingPresentationTime_ = outputClipTimeRange_.start;
  if (coordinator_) coordinator_->setDelegate(weak_from_this());

  ZVRendererSettings settings(working, platform::Size{}, 1, false, 2, options_);
  platform::Value overlapScales = getEACOverlapScales();
  auto bundle = std::make_shared<ZVRendererInputBundle>(
      std::weak_ptr<ZVPixelBufferProvider>(shared_from_this()), provider->geoCalProvider(), std::move(overlapScales),
      getERSStabilizationParser(), sourceProjection(), true, std::weak_ptr<platform::media::PixelBuffer>());
  {
    std::lock_guard lock(mutex_);
    renderer_ = ZVRenderer::initWithMetalDevice(device_, std::move(bundle), std::move(settings), fileDestination_);
  }

  std::weak_ptr<ZVSphericalDataFileExporter> weakSelf = weak_from_this();
  platform::DispatchQueue::global(platform::QueuePriority::Default)->async([weakSelf] {
    if (const auto self = weakSelf.lock()) self->readyForPixelBuffers();
  });
}

void ZVSphericalDataFileExporter::readyForPixelBuffers() {
  std::function<void()> start;
  {
    std::lock_guard lock(mutex_);
    if (rendererIsReady_) return;
    rendererIsReady_ = true;
    start = std::move(rendererReadyBlock_);
    rendererReadyBlock_ = nullptr;
  }
  if (start) start();
}

// ---- The run -------------------------------------------------------------------------------

void ZVSphericalDataFileExporter::startWithProgressHandler(ProgressHandler handler) {
  setDataFileExporterProgressBlock(std::move(handler));
  numFramesProcessed_ = 0;
  platform::ErrorPtr error = setupVideoProgress();
  if (!error) error = videoAssetProvider_->providerError();
  if (error) {
    if (claimFinish()) finishWithCurrentFrame(0, 0.0, std::nullopt, error);
    return;
  }
  std::weak_ptr<ZVSphericalDataFileExporter> weakSelf = weak_from_this();
  platform::DispatchQueue::global(platform::QueuePriority::Default)->async([weakSelf] {
    const auto self = weakSelf.lock();
    if (!self) return;
    bool startNow = false;
    {
      std::lock_guard lock(self->mutex_);
      if (self->rendererIsReady_) {
        startNow = true;
      } else {
        std::weak_ptr<ZVSphericalDataFileExporter> weak = self;
        self->rendererReadyBlock_ = [weak] {
          if (const auto exporter = weak.lock()) exporter->startDataFileGeneration();
        };
      }
    }
    if (startNow) self->startDataFileGeneration();
  });
}

platform::ErrorPtr ZVSphericalDataFileExporter::setupVideoProgress() {
  if (videoAssetProvider_->numberOfBuffers() < 2) return makeError(kNotAValidVideo, "Not a valid video (1 buffer)).");
  const int64_t projection = videoAssetProvider_->assetProjection();
  std::lock_guard lock(mutex_);
  if (projection == 6 || projection == 7 || projection == 2)
    dualTrackProgressBlock_ = makePairCallback("outputTopVideo", "outputBottomVideo");
  else
    progressBlock_ = makePairCallback("outputFrontVideo", "outputBackVideo");
  return nullptr;
}

void ZVSphericalDataFileExporter::startDataFileGeneration() {
  const PairCompletion frontBack = progressBlock();
  const PairCompletion dualTrack = dualTrackProgressBlock();
  if (coordinator_ && frontBack) {
    coordinator_->startReadingAndGrabFirstFrame(frontBack);
  } else if (coordinator_ && dualTrack) {
    coordinator_->startReadingAndGrabFirstDualTrackFrame(dualTrack);
  } else {
    const std::string kind = dataFileType_ == ZVSphericalDataFileTypeWarp ? "warp" : "nadir";
    failWithError(makeError(kCannotStart, "Couldn't start " + kind + " file generation."));
  }
}

ZVSphericalDataFileExporter::PairCompletion ZVSphericalDataFileExporter::makePairCallback(std::string_view firstName,
                                                                                         std::string_view secondName) {
  std::weak_ptr<ZVSphericalDataFileExporter> weakSelf = weak_from_this();
  return [weakSelf, firstName = std::string(firstName), secondName = std::string(secondName)](
             platform::media::SampleBufferPtr first, platform::media::SampleBufferPtr second, bool finished) {
    const auto self = weakSelf.lock();
    if (!self || self->finished()) return;
    if (first && second) {
      self->createSampleBufferForFrontVideoRef(std::move(first), std::move(second));
      self->processLoop();
      return;
    }
    if (finished) {
      self->endBackgroundTask();
      self->sourceFinished();
      return;
    }
    std::string message = "No ";
    if (!first && !second)
      message += firstName + " and " + secondName + ".";
    else
      message += (first ? secondName : firstName) + ".";
    // The reader stopped by itself: nothing to cancel.
    if (self->claimFinish())
      self->finishWithCurrentFrame(self->numFramesProcessed_, self->currentPercent(), std::nullopt,
                                   makeError(kNotAValidVideo, message));
  };
}

void ZVSphericalDataFileExporter::createSampleBufferForFrontVideoRef(platform::media::SampleBufferPtr first,
                                                                     platform::media::SampleBufferPtr second) {
  queue_->sync([&] { sampleBuffers_.emplace_back(std::move(first), std::move(second)); });
}

ZVSphericalDataFileExporter::FrameEntry ZVSphericalDataFileExporter::nextFrameData() {
  FrameEntry entry;
  Time presentationTime;
  queue_->sync([&] {
    if (sampleBuffers_.empty()) return;
    auto [first, second] = std::move(sampleBuffers_.front());
    sampleBuffers_.erase(sampleBuffers_.begin());
    if (first && second) latestPresentationTime_ = first->presentationTimeStamp();
    presentationTime = latestPresentationTime_;
    entry.pixelBuffers = {first ? first->imageBuffer() : nullptr, second ? second->imageBuffer() : nullptr};
  });
  if (entry.pixelBuffers.empty()) return entry;
  if (const auto metadata = videoAssetProvider_->frameMetadataProvider())
    entry.frameMetadata = metadata->getIQMetadataForTime(
        presentationTime, true, frameRate_,
        Time::makeWithSeconds(isogDelay_, presentationTime.isValid() ? presentationTime.timescale() : 600));
  return entry;
}

void ZVSphericalDataFileExporter::processLoop() {
  firstLoopStarted_ = true;
  FrameEntry frame = nextFrameData();
  if (frame.pixelBuffers.empty()) {
    endBackgroundTask();
    const int32_t total = totalFrames_;
    if (total != 0 && numFramesProcessed_ >= total - 2)
      finishDataFileGeneration();
    else
      failWithError(makeError(kNoPixelBuffers, "Failed to get pixel buffers for frame."));
    return;
  }
  platform::simd_float4x4 iori = identityMatrix();
  if (const auto metadata = videoAssetProvider_->frameMetadataProvider())
    iori = ZVSphericalUtilities::rotationMatrixFromQuaternion(metadata->getIORIQuatForTime(
        latestPresentationTime(), true, frameRate_, videoAssetProvider_->telemetryOffset()));
  setCurrentPixelBuffers(std::move(frame.pixelBuffers), identityMatrix(), std::nullopt, std::nullopt, std::nullopt,
                         iori, std::move(frame.frameMetadata));
  rendererPunch_.setFOV(60.0f, identityMatrix(), 0);
  const std::shared_ptr<ZVRenderer> pass = renderer();
  if (!pass) return;  // released by the end of the run
  if (platform::ErrorPtr error = pass->renderWithPunchState(&rendererPunch_)) doneWithPassWithError(error);
}

void ZVSphericalDataFileExporter::doneWithPassWithError(const platform::ErrorPtr& error) {
  // A pass that ends after the run has ended (cancelled, failed or finished) is dropped: it
  // neither counts nor reads on nor writes.
  if (finished()) return;
  if (error) {
    failWithError(error);
    return;
  }
  const int32_t processed = ++numFramesProcessed_;
  if (processed == totalFrames_) {
    endBackgroundTask();
    finishDataFileGeneration();
  } else {
    loop();
  }
}

void ZVSphericalDataFileExporter::loop() {
  if (!coordinator_) return;
  if (const PairCompletion frontBack = progressBlock())
    coordinator_->getDualFrameBufferWithCompletion(frontBack);
  else if (const PairCompletion dualTrack = dualTrackProgressBlock())
    coordinator_->getDualTrackFrameBuffersWithCompletion(dualTrack);
}

void ZVSphericalDataFileExporter::sourceFinished() {
  finishedWriting_ = true;
  if (totalFrames_ == 0) totalFrames_ = currentSourceFrame_.load();
  processLoop();
}

void ZVSphericalDataFileExporter::finishDataFileGeneration() {
  // The end is claimed before the file is written, so a cancel that comes meanwhile reports
  // nothing and a cancel reported first leaves no file behind.
  if (!claimFinish()) return;
  const bool warp = dataFileType_ == ZVSphericalDataFileTypeWarp;
  const std::string kind = warp ? "warp" : "nadir";
  const std::filesystem::path path = outputURL_.path();
  platform::ErrorPtr error;
  if (warp) {
    const auto serializer = fileDestination_ ? fileDestination_->warpSerializer() : nullptr;
    if (!serializer)
      error = makeError(kNoSerializer, "Failed to create warp serializer.");
    else if (!serializer->writeShortestPathDataToPath(path))
      error = makeError(kWriteFailed, "Failed to write warp file.");
  } else {
    const auto serializer = fileDestination_ ? fileDestination_->nadirSerializer() : nullptr;
    if (!serializer)
      error = makeError(kNoSerializer, "Failed to create nadir serializer.");
    else if (!serializer->writeNadirOffsetsDataToPath(path))
      error = makeError(kWriteFailed, "Failed to write nadir file.");
  }
  if (error) {
    cancelCoordinator();
    finishWithCurrentFrame(numFramesProcessed_, currentPercent(), std::nullopt, error);
    return;
  }
  finishWithCurrentFrame(numFramesProcessed_, 1.0, outputURL_, nullptr);
}

void ZVSphericalDataFileExporter::failWithError(const platform::ErrorPtr& error) {
  if (!claimFinish()) return;
  cancelCoordinator();
  finishWithCurrentFrame(numFramesProcessed_, currentPercent(), std::nullopt, error);
}

void ZVSphericalDataFileExporter::cancel() {
  failWithError(makeError(kZVSphericalDataFileExporterCancelCode, "User Canceled Data File Generation."));
}

void ZVSphericalDataFileExporter::cancelCoordinator() {
  endBackgroundTask();
  if (coordinator_) coordinator_->cancel();
}

bool ZVSphericalDataFileExporter::claimFinish() {
  std::lock_guard lock(mutex_);
  if (finished_) return false;
  finished_ = true;
  return true;
}

bool ZVSphericalDataFileExporter::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

void ZVSphericalDataFileExporter::finishWithCurrentFrame(int32_t frame, double progress,
                                                         const std::optional<platform::URL>& outputURL,
                                                         const platform::ErrorPtr& error) {
  if (const ProgressHandler handler = progressHandler()) handler(shared_from_this(), frame, outputURL, true, error, progress);
  cleanup();
}

void ZVSphericalDataFileExporter::cleanup() {
  std::shared_ptr<ZVRenderer> released;
  {
    std::lock_guard lock(mutex_);
    released.swap(renderer_);
  }
  // The end may come on one of the renderer's own completion threads, which must not tear down
  // the queues they run on: the renderer goes on another thread.
  if (released)
    platform::DispatchQueue::global(platform::QueuePriority::Default)->async([released = std::move(released)]() mutable {
      released.reset();
    });
}

double ZVSphericalDataFileExporter::currentPercent() const {
  const Time latest = latestPresentationTime();
  if (!latest.isValid() || !startingPresentationTime_.isValid()) return 0;
  const double percent = (latest - startingPresentationTime_).seconds() / dataExportDuration_.seconds();
  if (std::isnan(percent)) return 0;
  return std::clamp(percent, 0.0, 1.0);
}

int32_t ZVSphericalDataFileExporter::oldProgressTotalFromPercent(double percent, int32_t current) const {
  if (percent > 0 && current > 0) {
    const double total = std::trunc(double(current) / percent);
    if (total < double(INT32_MAX)) return int32_t(total);
  }
  return tempGuessTotalFrames_;
}

// ---- Reports -------------------------------------------------------------------------------

void ZVSphericalDataFileExporter::updateForCurrentFrame(int32_t frameNumber) {
  currentSourceFrame_ = frameNumber;
  if (finished()) return;
  if (const ProgressHandler handler = progressHandler())
    handler(shared_from_this(), frameNumber, outputURL_, false, nullptr, currentPercent());
}

void ZVSphericalDataFileExporter::rendererFailed(const platform::ErrorPtr& error) {
  {
    std::lock_guard lock(mutex_);
    rendererFailedError_ = error;
  }
  failWithError(error);
}

// ---- Accessors -----------------------------------------------------------------------------

std::shared_ptr<ZVRenderer> ZVSphericalDataFileExporter::renderer() const {
  std::lock_guard lock(mutex_);
  return renderer_;
}

platform::media::Time ZVSphericalDataFileExporter::latestPresentationTime() const {
  Time latest;
  queue_->sync([&] { latest = latestPresentationTime_; });
  return latest;
}

platform::ErrorPtr ZVSphericalDataFileExporter::rendererFailedError() const {
  std::lock_guard lock(mutex_);
  return rendererFailedError_;
}

ZVSphericalDataFileExporter::PairCompletion ZVSphericalDataFileExporter::progressBlock() const {
  std::lock_guard lock(mutex_);
  return progressBlock_;
}

ZVSphericalDataFileExporter::PairCompletion ZVSphericalDataFileExporter::dualTrackProgressBlock() const {
  std::lock_guard lock(mutex_);
  return dualTrackProgressBlock_;
}

void ZVSphericalDataFileExporter::setDataFileExporterProgressBlock(ProgressHandler handler) {
  std::lock_guard lock(mutex_);
  dataFileExporterProgressBlock_ = std::move(handler);
}

ZVSphericalDataFileExporter::ProgressHandler ZVSphericalDataFileExporter::progressHandler() const {
  std::lock_guard lock(mutex_);
  return dataFileExporterProgressBlock_;
}

bool ZVSphericalDataFileExporter::rendererIsReady() const {
  std::lock_guard lock(mutex_);
  return rendererIsReady_;
}

bool ZVSphericalDataFileExporter::getAppInBackground() const {
  bool inBackground = false;
  appInBackgroundQueue_->sync([&] { inBackground = appInBackground_; });
  return inBackground;
}

void ZVSphericalDataFileExporter::setAppInBackground(bool inBackground) {
  appInBackgroundQueue_->sync([&] { appInBackground_ = inBackground; });
}
