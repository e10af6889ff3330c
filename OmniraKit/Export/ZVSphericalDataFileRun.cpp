/*
 * Turns a source movie into one warp or nadir file by pulling frame pairs through the reader one
 * at a time. startRun waits for both the reading set-up and the renderer; after that each pair
 * goes from the reader callback through a small queue and processLoop into the frame slot, and
 * frameDone asks for the next pair. The end of the source, a reached frame total, an error and a
 * cancel all compete for claimFinish, and the winner alone reports the end and releases the
 * renderer. mutex_ guards callbacks, readiness and end state, while queue_ guards the pending
 * pairs and the latest timestamp. setUpReading has to run before anything else here, because it
 * creates the queues.
 */
#include "OmniraKit/Export/ZVSphericalDataFileRun.h"

#include <algorithm>
#include <cmath>

#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

namespace {

using platform::media::Time;
using platform::media::TimeRange;

}  // namespace

// The additional range starts out with an infinite duration, which setUpReading takes to mean that
// the provider's whole clip is read. Queues and reader are left to setUpReading, since
// weak_from_this yields nothing useful inside a constructor.
ZVSphericalDataFileRun::ZVSphericalDataFileRun(std::shared_ptr<ZVSphericalVideoAssetProvider> provider,
                                               uint64_t dataFileType, platform::URL outputURL, platform::Value options,
                                               std::string_view errorDomain)
    : ZVSphericalVideoFrameSource(std::move(provider)),
      options_(std::move(options)),
      errorDomain_(errorDomain),
      outputURL_(std::move(outputURL)),
      dataFileType_(dataFileType),
      additionalClipTimeRange_(TimeRange::make(Time::zero(), Time::positiveInfinity())) {}

ZVSphericalDataFileRun::~ZVSphericalDataFileRun() = default;

platform::ErrorPtr ZVSphericalDataFileRun::makeError(int64_t code, std::string_view message) const {
  return ZVRendererUtilities::errorWithDescription(errorDomain_, code, message);
}

platform::ErrorPtr ZVSphericalDataFileRun::cannotStartError() const {
  return makeError(kCannotStart, std::string("Couldn't start ") + (isWarpFile() ? "warp" : "nadir") +
                                     " file generation.");
}

// Must be called once a shared_ptr owns the object, because the reader's delegate is set from
// weak_from_this.
void ZVSphericalDataFileRun::setUpReading() {
  queue_ = platform::DispatchQueue::createSerial("com.exporter.main.queue");
  appInBackgroundQueue_ = platform::DispatchQueue::createSerial("com.exporter.background.queue");
  totalFrames_ = 0;
  numFramesProcessed_ = 0;
  latestPresentationTime_ = Time::invalid();
  startingPresentationTime_ = Time::invalid();

  const auto& provider = videoAssetProvider_;
  // No completion is passed here; a provider error is picked up later, when startRun asks for
  // providerError.
  provider->setupAssets(nullptr);
  // Anything but a dictionary becomes an empty one, so later lookups in the options can rely on
  // the type.
  if (!options_.isDictionary()) options_ = platform::Value(platform::Dictionary());

  frameRate_ = provider->frameRate();
  isogDelay_ = ZVSphericalUtilities::computeIsogDelayUsingFrameRate(frameRate_);

  // A finite additional range is relative to the clip: a clip starting at 10 s with an additional
  // start of 2 s and duration of 5 s reads from 12 s to 17 s.
  if (additionalClipTimeRange_.duration < Time::positiveInfinity())
    outputClipTimeRange_ = TimeRange::make(provider->clipTimeRange().start + additionalClipTimeRange_.start,
                                           additionalClipTimeRange_.duration);
  else
    outputClipTimeRange_ = provider->clipTimeRange();

  // Separate front and back files win over a single file, which wins over a stitched one. With
  // none of them coordinator_ stays null, the duration is zero and startDataFileGeneration ends
  // the run with the cannot-start error.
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
}

platform::media::Time ZVSphericalDataFileRun::startingOffset() const {
  return videoAssetProvider_->clipTimeRange().start + videoAssetProvider_->telemetryOffset();
}

platform::Size ZVSphericalDataFileRun::workingTextureSize() const {
  return ZVSphericalUtilities::calculateWorkingTextureSizeFromInput(videoAssetProvider_->assetSize(), 6,
                                                                    videoAssetProvider_->assetProjection());
}

void ZVSphericalDataFileRun::markRendererReady() {
  std::function<void()> start;
  {
    // The pending start is moved out under the lock but run after it is released, because
    // startDataFileGeneration takes the same mutex to read the callbacks.
    std::lock_guard lock(mutex_);
    if (rendererIsReady_) return;
    rendererIsReady_ = true;
    start = std::move(rendererReadyBlock_);
    rendererReadyBlock_ = nullptr;
  }
  if (start) start();
}

// ---- The run -------------------------------------------------------------------------------

void ZVSphericalDataFileRun::startRun(platform::ErrorPtr preflight) {
  numFramesProcessed_ = 0;
  // The first error found is the one reported, in this order: the owner's preflight, an earlier
  // renderer failure, the choice of callback, the provider's own error.
  platform::ErrorPtr error = std::move(preflight);
  {
    // A renderer that failed before the start (its first mask, say) could not end a run that
    // had not begun: the start reports it.
    std::lock_guard lock(mutex_);
    // started_ is set in the same locked section that reads the stored error. A renderer failure
    // therefore either is seen here or finds the run started and fails it itself.
    started_ = true;
    if (!error) error = rendererFailedError_;
  }
  if (!error) error = setupVideoProgress();
  if (!error) error = videoAssetProvider_->providerError();
  if (error) {
    // Reading has not begun, so there is no reader to cancel and the report carries frame 0 and
    // progress 0.
    if (claimFinish()) finishWithCurrentFrame(0, 0.0, std::nullopt, error);
    return;
  }
  std::weak_ptr<ZVSphericalDataFileRun> weakSelf = weak_from_this();
  platform::DispatchQueue::global(platform::QueuePriority::Default)->async([weakSelf] {
    const auto self = weakSelf.lock();
    if (!self) return;
    // Readiness and the pending start are decided under one lock, so whichever comes last
    // starts the run, once.
    bool startNow = false;
    {
      std::lock_guard lock(self->mutex_);
      if (self->rendererIsReady_) {
        startNow = true;
      } else {
        // The block is stored inside the run, so a strong pointer in it would keep the run alive
        // through itself.
        std::weak_ptr<ZVSphericalDataFileRun> weak = self;
        self->rendererReadyBlock_ = [weak] {
          if (const auto run = weak.lock()) run->startDataFileGeneration();
        };
      }
    }
    if (startNow) self->startDataFileGeneration();
  });
}

// Sets exactly one of the two callbacks. The start and loop() later pick the reader call by
// checking which one is filled, so the choice made here holds for the whole run.
platform::ErrorPtr ZVSphericalDataFileRun::setupVideoProgress() {
  if (videoAssetProvider_->numberOfBuffers() < 2) return makeError(kNotAValidVideo, "Not a valid video (1 buffer)).");
  const int64_t projection = videoAssetProvider_->assetProjection();
  std::lock_guard lock(mutex_);
  if (projection == 6 || projection == 7 || projection == 2)
    dualTrackProgressBlock_ = makePairCallback("outputTopVideo", "outputBottomVideo");
  else
    progressBlock_ = makePairCallback("outputFrontVideo", "outputBackVideo");
  return nullptr;
}

// Issues only the first read, which has its own reader calls; the following pairs are requested by
// loop(). Without a reader or a callback the run fails at once.
void ZVSphericalDataFileRun::startDataFileGeneration() {
  const PairCompletion frontBack = progressBlock();
  const PairCompletion dualTrack = dualTrackProgressBlock();
  if (coordinator_ && frontBack)
    coordinator_->startReadingAndGrabFirstFrame(frontBack);
  else if (coordinator_ && dualTrack)
    coordinator_->startReadingAndGrabFirstDualTrackFrame(dualTrack);
  else
    failWithError(cannotStartError());
}

// Builds the handler for each delivery. It holds the run weakly, so an outstanding read does not
// keep the run alive, and it ignores deliveries after the end. A complete pair is processed even
// if `finished` is set; the end of the source counts only when a buffer is missing.
ZVSphericalDataFileRun::PairCompletion ZVSphericalDataFileRun::makePairCallback(std::string_view firstName,
                                                                               std::string_view secondName) {
  std::weak_ptr<ZVSphericalDataFileRun> weakSelf = weak_from_this();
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
    // Names what is missing: with only the second buffer delivered the message is "No
    // outputFrontVideo.", with neither it is "No outputFrontVideo and outputBackVideo."
    std::string message = "No ";
    if (!first && !second)
      message += firstName + " and " + secondName + ".";
    else
      message += (first ? secondName : firstName) + ".";
    // The reader stopped by itself: nothing to cancel.
    if (self->claimFinish())
      self->finishWithCurrentFrame(self->numFramesProcessed_, self->currentPercent(), std::nullopt,
                                   self->makeError(kNotAValidVideo, message));
  };
}

void ZVSphericalDataFileRun::createSampleBufferForFrontVideoRef(platform::media::SampleBufferPtr first,
                                                                platform::media::SampleBufferPtr second) {
  // Synchronous, so the pair is in the queue before the caller goes on to processLoop.
  queue_->sync([&] { sampleBuffers_.emplace_back(std::move(first), std::move(second)); });
}

// Takes the oldest pair. A queued pair gives two entries even if an image buffer is null, so an
// empty vector means that no pair was waiting.
ZVSphericalDataFileRun::FrameEntry ZVSphericalDataFileRun::nextFrameData() {
  FrameEntry entry;
  Time presentationTime;
  queue_->sync([&] {
    if (sampleBuffers_.empty()) return;
    auto [first, second] = std::move(sampleBuffers_.front());
    sampleBuffers_.erase(sampleBuffers_.begin());
    if (first && second) latestPresentationTime_ = first->presentationTimeStamp();
    // Copied while on the queue, so the metadata lookup below can use this frame's time without
    // holding the queue.
    presentationTime = latestPresentationTime_;
    entry.pixelBuffers = {first ? first->imageBuffer() : nullptr, second ? second->imageBuffer() : nullptr};
  });
  if (entry.pixelBuffers.empty()) return entry;
  // The delay is expressed in the frame's own timescale, or in 600 when no valid timestamp has
  // been seen.
  if (const auto metadata = videoAssetProvider_->frameMetadataProvider())
    entry.frameMetadata = metadata->getIQMetadataForTime(
        presentationTime, true, frameRate_,
        Time::makeWithSeconds(isogDelay_, presentationTime.isValid() ? presentationTime.timescale() : 600));
  return entry;
}

// Reached with a pair queued after a delivery, and with none from sourceFinished. The second case
// is how the end of the source is turned into success or failure.
void ZVSphericalDataFileRun::processLoop() {
  firstLoopStarted_ = true;
  FrameEntry frame = nextFrameData();
  if (frame.pixelBuffers.empty()) {
    endBackgroundTask();
    const int32_t total = totalFrames_;
    // Up to two frames may be missing at the end: with a total of 100, 98 processed frames still
    // write the file and 97 fail. A total of 0 means that no frame count is known, and fails too.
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
  // The frame is rendered with identity stabilization and no ERS, warp or nadir index; only the
  // IORI rotation and the frame metadata go with it.
  setCurrentPixelBuffers(std::move(frame.pixelBuffers), identityMatrix(), std::nullopt, std::nullopt, std::nullopt,
                         iori, std::move(frame.frameMetadata));
  // Only a failure is passed on here. A successful render reports through frameDone when it
  // completes, and that call keeps the run moving.
  if (platform::ErrorPtr error = renderWaitingFrame()) frameDone(error);
}

void ZVSphericalDataFileRun::frameDone(const platform::ErrorPtr& error) {
  // A frame that ends after the run has ended (cancelled, failed or finished) is dropped: it
  // neither counts nor reads on nor writes.
  if (finished()) return;
  if (error) {
    failWithError(error);
    return;
  }
  // The incremented value is kept locally, so the comparison uses this completion's own count.
  // While the total is still 0 it cannot match, and reading goes on until the source ends; with a
  // total of 300, the 300th frame finishes without another read.
  const int32_t processed = ++numFramesProcessed_;
  if (processed == totalFrames_) {
    endBackgroundTask();
    finishDataFileGeneration();
  } else {
    loop();
  }
}

// Called only after a frame has completed, which keeps a single frame in the slot at a time.
void ZVSphericalDataFileRun::loop() {
  if (!coordinator_) return;
  if (const PairCompletion frontBack = progressBlock())
    coordinator_->getDualFrameBufferWithCompletion(frontBack);
  else if (const PairCompletion dualTrack = dualTrackProgressBlock())
    coordinator_->getDualTrackFrameBuffersWithCompletion(dualTrack);
}

void ZVSphericalDataFileRun::sourceFinished() {
  finishedWriting_ = true;
  // Without a preset total, the last frame number given to updateForCurrentFrame stands in for it.
  // processLoop then finds no pair and measures the processed count against this total.
  if (totalFrames_ == 0) totalFrames_ = currentSourceFrame_.load();
  processLoop();
}

void ZVSphericalDataFileRun::finishDataFileGeneration() {
  // The end is claimed before the file is written, so a cancel that comes meanwhile reports
  // nothing and a cancel reported first leaves no file behind.
  if (!claimFinish()) return;
  const std::filesystem::path path = outputURL_.path();
  platform::ErrorPtr error;
  if (isWarpFile()) {
    const auto serializer = writingWarpSerializer();
    if (!serializer)
      error = makeError(kNoSerializer, "Failed to create warp serializer.");
    else if (!serializer->writeShortestPathDataToPath(path))
      error = makeError(kWriteFailed, "Failed to write warp file.");
  } else {
    const auto serializer = writingNadirSerializer();
    if (!serializer)
      error = makeError(kNoSerializer, "Failed to create nadir serializer.");
    else if (!serializer->writeNadirOffsetsDataToPath(path))
      error = makeError(kWriteFailed, "Failed to write nadir file.");
  }
  // A failed write is reported like other errors, without a URL. The reader is cancelled because a
  // reached total can end the run before the source does.
  if (error) {
    cancelCoordinator();
    finishWithCurrentFrame(numFramesProcessed_, currentPercent(), std::nullopt, error);
    return;
  }
  // Progress is set to 1.0 outright, since the last frame's timestamp can lie short of the range's
  // end. This is the only end that passes the URL.
  finishWithCurrentFrame(numFramesProcessed_, 1.0, outputURL_, nullptr);
}

// The claim comes first, so a late error neither cancels the reader again nor reaches the client.
// The lock is not held during the cancel or the report.
void ZVSphericalDataFileRun::failWithError(const platform::ErrorPtr& error) {
  if (!claimFinish()) return;
  cancelCoordinator();
  finishWithCurrentFrame(numFramesProcessed_, currentPercent(), std::nullopt, error);
}

// Has no effect once another end has been claimed, including while the file is being written.
void ZVSphericalDataFileRun::cancel() {
  failWithError(makeError(kCancelled, "User Canceled Data File Generation."));
}

void ZVSphericalDataFileRun::cancelCoordinator() {
  endBackgroundTask();
  if (coordinator_) coordinator_->cancel();
}

// Test and set happen under one lock, so of several threads ending the run together exactly one
// gets true.
bool ZVSphericalDataFileRun::claimFinish() {
  std::lock_guard lock(mutex_);
  if (finished_) return false;
  finished_ = true;
  return true;
}

bool ZVSphericalDataFileRun::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

// The caller must have won claimFinish. The client hears of the end before the renderer is let go.
void ZVSphericalDataFileRun::finishWithCurrentFrame(int32_t frame, double progress,
                                                    const std::optional<platform::URL>& outputURL,
                                                    const platform::ErrorPtr& error) {
  reportProgress(frame, outputURL, true, error, progress);
  releaseRenderer();
}

double ZVSphericalDataFileRun::currentPercent() const {
  const Time latest = latestPresentationTime();
  if (!latest.isValid() || !startingPresentationTime_.isValid()) return 0;
  // With a start of 10 s, a duration of 20 s and a latest frame at 15 s this gives 0.25. A zero
  // duration gives NaN for a frame at the start, handled below as 0, and infinity for a later one,
  // which the clamp turns into 1.
  const double percent = (latest - startingPresentationTime_).seconds() / dataExportDuration_.seconds();
  if (std::isnan(percent)) return 0;
  return std::clamp(percent, 0.0, 1.0);
}

int32_t ZVSphericalDataFileRun::oldProgressTotalFromPercent(double percent, int32_t current) const {
  if (percent > 0 && current > 0) {
    // 50 frames at 0.3 give 166.67, cut to 166. The limit check keeps a tiny percentage from
    // producing a total that does not fit in 32 bits.
    const double total = std::trunc(double(current) / percent);
    if (total < double(INT32_MAX)) return int32_t(total);
  }
  return tempGuessTotalFrames_;
}

// ---- Reports -------------------------------------------------------------------------------

void ZVSphericalDataFileRun::updateForCurrentFrame(int32_t frameNumber) {
  // Stored even after the end, and before the report, because sourceFinished may need it as the
  // frame total.
  currentSourceFrame_ = frameNumber;
  if (finished()) return;
  reportProgress(frameNumber, outputURL_, false, nullptr, currentPercent());
}

void ZVSphericalDataFileRun::rendererFailed(const platform::ErrorPtr& error) {
  {
    std::lock_guard lock(mutex_);
    rendererFailedError_ = error;
    // The error stays stored for startRun to report. The lock ends with this block because
    // failWithError takes the same mutex.
    if (!started_) return;
  }
  failWithError(error);
}

void ZVSphericalDataFileRun::reportProgress(int32_t frame, const std::optional<platform::URL>& outputURL,
                                            bool finished, const platform::ErrorPtr& error, double progress) {
  ReportHandler handler;
  {
    // The handler is copied and called without the lock, so the client may call cancel() or
    // finished() from inside it.
    std::lock_guard lock(mutex_);
    handler = clientHandler_;
  }
  if (handler) handler(frame, outputURL, finished, error, progress);
}

void ZVSphericalDataFileRun::releaseOnAnotherThread(std::shared_ptr<void> renderer) {
  // The reference is moved into the block, so the last release happens there only if the caller
  // has given up its own.
  if (renderer)
    platform::DispatchQueue::global(platform::QueuePriority::Default)->async([renderer = std::move(renderer)]() mutable {
      renderer.reset();
    });
}

// ---- Accessors -----------------------------------------------------------------------------

platform::media::Time ZVSphericalDataFileRun::latestPresentationTime() const {
  Time latest;
  // Waits on the serial queue, so calling this from a block already running on queue_ would
  // deadlock.
  queue_->sync([&] { latest = latestPresentationTime_; });
  return latest;
}

platform::ErrorPtr ZVSphericalDataFileRun::rendererFailedError() const {
  std::lock_guard lock(mutex_);
  return rendererFailedError_;
}

ZVSphericalDataFileRun::PairCompletion ZVSphericalDataFileRun::progressBlock() const {
  // Returns a copy, which lets callers invoke the callback after the mutex is released.
  std::lock_guard lock(mutex_);
  return progressBlock_;
}

ZVSphericalDataFileRun::PairCompletion ZVSphericalDataFileRun::dualTrackProgressBlock() const {
  std::lock_guard lock(mutex_);
  return dualTrackProgressBlock_;
}

bool ZVSphericalDataFileRun::rendererIsReady() const {
  std::lock_guard lock(mutex_);
  return rendererIsReady_;
}

bool ZVSphericalDataFileRun::getAppInBackground() const {
  bool inBackground = false;
  appInBackgroundQueue_->sync([&] { inBackground = appInBackground_; });
  return inBackground;
}

void ZVSphericalDataFileRun::setAppInBackground(bool inBackground) {
  appInBackgroundQueue_->sync([&] { appInBackground_ = inBackground; });
}
