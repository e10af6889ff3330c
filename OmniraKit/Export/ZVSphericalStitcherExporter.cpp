/*
 * Prepares a spherical photo or video export and builds the two ends of its pipeline. The factory
 * stores its inputs and runs setup(), which derives the output shape, sizes, timing and reader
 * from the asset provider, the options, the keyframing state and any director track.
 * createRenderer() and createWriter() then build from those values, so they must come after
 * setup(). Renderer, writer and the frame counters read by the accessors are accessed under
 * mutex_, while the setup steps write their fields without it.
 */
#include "OmniraKit/Export/ZVSphericalStitcherExporter.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/Export/ZVExportMomentSections.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/Keyframing/ZVKeyframeModeAspectRatio.h"
#include "OmniraKit/Renderer/ZVRendererPixelBufferDestination.h"
#include "OmniraKit/Renderer/ZVRendererSettings.h"

using platform::media::Time;
using platform::media::TimeRange;

namespace {

constexpr uint64_t kDefaultStabilizationState = 4;
constexpr uint64_t kWriterBitRate = 45;

platform::simd_float4x4 identityMatrix() {
  platform::simd_float4x4 m{};
  m.columns[0].x = m.columns[1].y = m.columns[2].z = m.columns[3].w = 1;
  return m;
}


// The size option: a dictionary {"width", "height"} or a Size object.
std::optional<platform::Size> sizeOption(const platform::Value* value) {
  if (!value) return std::nullopt;
  if (const auto size = value->objectAs<platform::Size>()) return *size;
  const auto* width = value->find("width");
  const auto* height = value->find("height");
  // A dictionary lacking either number counts as no size at all, so setup falls back to a
  // calculated one.
  if (!width || !height || !width->isNumber() || !height->isNumber()) return std::nullopt;
  return platform::Size{width->toDouble(), height->toDouble()};
}

}  // namespace

std::shared_ptr<ZVSphericalStitcherExporter> ZVSphericalStitcherExporter::initWithSphericalAssetProvider(
    Provider provider, std::optional<platform::URL> outputURL, platform::Value options, platform::ByteView keyframingState,
    platform::gpu::DevicePtr device) {
  // The short form exports the whole clip with writer output type 3.
  return initWithSphericalAssetProvider(std::move(provider), wholeClip(), 3, std::move(outputURL), std::move(options),
                                        keyframingState, std::move(device));
}

std::shared_ptr<ZVSphericalStitcherExporter> ZVSphericalStitcherExporter::initWithSphericalAssetProvider(
    Provider provider, TimeRange additionalTimeRangeOnAsset, uint64_t writerOutputType,
    std::optional<platform::URL> outputURL, platform::Value options, platform::ByteView keyframingState,
    platform::gpu::DevicePtr device) {
  // The exporter must already belong to a shared_ptr when setup() runs, since setup() calls
  // shared_from_this(), which a constructor could not do.
  std::shared_ptr<ZVSphericalStitcherExporter> exporter(new ZVSphericalStitcherExporter());
  exporter->assetProvider_ = std::move(provider);
  exporter->additionalClipTimeRange_ = additionalTimeRangeOnAsset;
  exporter->writerOutputType_ = writerOutputType;
  exporter->outputURL_ = std::move(outputURL);
  exporter->options_ = std::move(options);
  // An empty state leaves the player null, and the other methods take a null player to mean no
  // keyframing.
  if (!keyframingState.empty()) exporter->keyframingPlayer_ = KeyframingPlayer::initWithStateData(keyframingState);
  exporter->device_ = device ? std::move(device) : platform::gpu::Device::createSystemDefault();
  exporter->setup();
  return exporter;
}

ZVSphericalStitcherExporter::~ZVSphericalStitcherExporter() {
  // The reader is cancelled before the temporary movie is removed.
  if (coordinator_) coordinator_->cancel();
  // A movie this export wrote but never finished with is not left behind.
  temporaryMovie_.remove();
}

platform::ErrorPtr ZVSphericalStitcherExporter::makeError(int64_t code, std::string_view description) {
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(std::string(description));
  return platform::Error::make(std::string(kZVSphericalStitcherExporterErrorDomain), code, platform::Value(std::move(info)));
}

int32_t ZVSphericalStitcherExporter::framesInSeconds(double seconds, float frameRate) {
  return ZVExportMomentSections::framesInSeconds(seconds, frameRate);
}

// The order of steps matters: options come before the sources that may override them, assets are
// set up before their size is read, and the aspect ratio is known before the punch texture is
// sized.
void ZVSphericalStitcherExporter::setup() {
  // 1–2.
  queue_ = platform::DispatchQueue::createSerial("com.exporter.main.queue");
  loopQueue_ = platform::DispatchQueue::createSerial("com.exporter.background.queue");
  pixelBufferSerialQueue_ = platform::DispatchQueue::createSerial("com.pixelBuffer.serialQueue");
  // The exporter owns the destination, so the destination gets a weak pointer back; a strong one
  // would form a cycle and the destructor would not run.
  std::weak_ptr<ZVDestinationPixelBufferProvider> self = std::static_pointer_cast<ZVDestinationPixelBufferProvider>(shared_from_this());
  destination_ = std::make_shared<ZVRendererPixelBufferDestination>(self);
  // This first answer comes from the provider type alone and is what applyOptions() sees. A motion
  // map can replace it later in setupViewSourceAndAspect().
  outputPhoto_ = std::dynamic_pointer_cast<ZVSphericalPhotoAssetProvider>(assetProvider_) != nullptr;
  framoraCameraRotation_ = identityMatrix();
  frameStabilizationMatrix_ = frameIORIMatrix_ = identityMatrix();
  // Invalid stands for "not set yet": setupVideoTiming() fills exportDuration_ from the reader
  // only if it is still invalid.
  exportDuration_ = latestPresentationTime_ = startingPresentationTime_ = Time::invalid();
  // 3–4.
  applyOptions();
  // The keyframing state overrides the stabilization option read just before, and a motion map
  // that carries its own number overrides both.
  if (keyframingPlayer_) ZVMFStabilizationStateNumber_ = keyframingPlayer_->stabilizationState();
  // 5.
  if (assetProvider_) assetProvider_->setupAssets(nullptr);
  // 6.
  setupViewSourceAndAspect();
  // 7.
  if (assetProvider_) {
    workingTextureSize_ = ZVSphericalUtilities::calculateWorkingTextureSizeFromInput(assetProvider_->assetSize(), 6,
                                                                                     assetProvider_->assetProjection());
  }
  // Punch output needs its own texture, shaped by writerAspectRatio_; otherwise the full sphere is
  // written as equirectangular and the punch size stays zero.
  if (punchOutput()) {
    punchTextureSize_ = ZVSphericalUtilities::punchTextureFromWorkingTextureSize(workingTextureSize_, writerAspectRatio_);
    outputProjection_ = ZVRendererOutputProjectionPunch;
  } else {
    punchTextureSize_ = {};
    outputProjection_ = ZVRendererOutputProjectionEquirectangular;
  }
  // 8.
  videoPresentationStep_ = Time::invalid();
  if (!outputPhoto_) {
    // 9.
    if (std::dynamic_pointer_cast<ZVSphericalVideoAssetProvider>(assetProvider_)) {
      setupVideoTiming();
    } else {
      setupFramoraVideoFromPhoto();
    }
    // An explicit size wins over the calculated ones.
    const auto size = sizeOption(options_.find(kZVSphericalStitcherExporterVideoExportSizeKey));
    if (size) {
      writerOutputSize_ = *size;
      // In portrait a tall size is turned on its side, so 1080 by 1920 becomes 1920 by 1080; the
      // writer receives writerInPortrait_ separately. A size that is already wide is left alone.
      if (writerInPortrait_ && size->height > size->width) writerOutputSize_ = {size->height, size->width};
    } else if (punchOutput()) {
      writerOutputSize_ = ZVSphericalUtilities::writerOutputSizeForPunchInputSize(punchTextureSize_, true);
    } else {
      writerOutputSize_ = ZVSphericalUtilities::writerERPOutputSizeForWorkingTextureSize(workingTextureSize_, true);
    }
  } else {
    // 10.
    if (framoraMotionMap_ && assetProvider_ && assetProvider_->directorTrackURL()) {
      // A photo with a director track starts at the time where its motion map begins, or at zero
      // if that start is invalid.
      lastTextureSampleTime_ = framoraMotionMap_->timeRange().start.isValid() ? framoraMotionMap_->timeRange().start
                                                                              : Time::zero();
    }
    // The size option is not consulted for photos; the size follows from the texture.
    writerOutputSize_ = punchOutput()
                            ? ZVSphericalUtilities::writerOutputSizeForPunchInputSize(punchTextureSize_, false)
                            : ZVSphericalUtilities::writerERPOutputSizeForWorkingTextureSize(workingTextureSize_, false);
  }
  // 11–12.
  writerPixelBufferSize_ = punchOutput() ? punchTextureSize_ : writerOutputSize_;
  // createRenderer() picks the warping stitch level when the video carries a warp serializer.
  const auto video = std::dynamic_pointer_cast<ZVSphericalVideoAssetProvider>(assetProvider_);
  videoWarp_ = video && video->warpSerializer() != nullptr;
}

// Defaults are written first, so a missing or non-numeric entry leaves its default in place, and
// options that are not a dictionary change nothing.
void ZVSphericalStitcherExporter::applyOptions() {
  thumbnailStitchMode_ = false;
  useERSMode_ = true;
  motionBlurEnabled_ = true;
  if (!options_.isDictionary()) return;
  if (const auto* v = options_.find(kZVSphericalStitcherExporterERSModeOnKey); v && v->isNumber()) useERSMode_ = v->toBool();
  if (const auto* v = options_.find(kZVSphericalStitcherExporterZVMFStabilizationStateKey); v && v->isNumber()) {
    ZVMFStabilizationStateNumber_ = v->toUInt64();
  }
  if (const auto* v = options_.find(kZVSphericalStitcherExporterMotionBlurEnabledKey); v && v->isNumber()) {
    motionBlurEnabled_ = v->toBool();
  }
  if (const auto* v = options_.find(kZVSphericalStitcherExporterThumbnailStitchModeKey); v && v->isNumber()) {
    // Thumbnail mode needs a photo provider and no output URL; a request that misses either
    // condition is ignored.
    if (v->toBool() && !outputURL_ && outputPhoto_) thumbnailStitchMode_ = true;
  }
}

// Picks the source of the view: a director track comes first, then the keyframing player, and with
// neither the aspect ratio is 0.
void ZVSphericalStitcherExporter::setupViewSourceAndAspect() {
  if (assetProvider_ && assetProvider_->directorTrackURL()) {
    assetProvider_->setupMotionMap();
    framoraMotionMap_ = assetProvider_->motionMap();
    if (framoraMotionMap_) {
      // The map's number is optional, so an absent one keeps the state chosen earlier.
      if (const auto state = framoraMotionMap_->zvmfStabilizationStateNumber()) ZVMFStabilizationStateNumber_ = *state;
      if (const auto number = framoraMotionMap_->keyframingAspectRatioNumber()) {
        const auto shape = ZVKeyframeModeAspectRatio::playerAspectRatioFromKeyframeModeAspectRatio(*number);
        writerAspectRatio_ = shape.aspectRatio;
        writerInPortrait_ = shape.vertical;
      } else {
        writerAspectRatio_ = framoraMotionMap_->punchAspectRatio();
        writerInPortrait_ = framoraMotionMap_->isPortrait();
      }
      const auto& segments = framoraMotionMap_->motionSegmentsArray();
      // Exactly one motion segment yields a still photo; several segments, or none, yield a video.
      // A photo provider can therefore end up in setupFramoraVideoFromPhoto().
      outputPhoto_ = segments && segments->size() == 1;
    }
    // The return does not depend on a map having been obtained, so a keyframing player does not
    // set the aspect when a director track exists.
    return;
  }
  if (keyframingPlayer_) {
    const auto aspect = keyframingPlayer_->keyframingAspectRatio();
    writerAspectRatio_ = aspect.aspectRatio;
    writerInPortrait_ = aspect.vertical;
    return;
  }
  writerAspectRatio_ = 0;
}

bool ZVSphericalStitcherExporter::punchOutput() const {
  return (assetProvider_ && assetProvider_->directorTrackURL()) || keyframingPlayer_ != nullptr;
}

// A photo has no frame rate of its own, so the video runs at a fixed 60 frames per second for the
// length of the motion map, or for zero time without a numeric duration.
void ZVSphericalStitcherExporter::setupFramoraVideoFromPhoto() {
  frameRate_ = 60;
  exportDuration_ = framoraMotionMap_ && framoraMotionMap_->timeRange().duration.isNumeric()
                        ? framoraMotionMap_->timeRange().duration
                        : Time::zero();
  // Rounded to the nearest: 1 s of director track is 60 frames (a float floor gives 59).
  totalFrames_ = framesInSeconds(exportDuration_.seconds(), frameRate_);
  tempGuessTotalFrames_ = totalFrames_;
  // One sixtieth of a second in nanoseconds, 16666666.67, rounded up.
  videoPresentationStep_ = Time::make(16666667, 1000000000);
}

// Expects a video provider: the cast is unchecked, and setup() tests the type before calling.
void ZVSphericalStitcherExporter::setupVideoTiming() {
  const auto video = std::static_pointer_cast<ZVSphericalVideoAssetProvider>(assetProvider_);
  // 1.
  frameRate_ = video->frameRate();
  if (keyframingPlayer_) {
    const Time extended = keyframingPlayer_->totalTimeExtended();
    // The frame rate and the extension must both be positive, otherwise the count is left
    // untouched.
    if (extended.isNumeric() && frameRate_ > 0 && extended.seconds() > 0) {
      keyframeManagerShiftedFrames_ = framesInSeconds(extended.seconds(), frameRate_);
    }
  }
  isogDelay_ = ZVSphericalUtilities::computeIsogDelayUsingFrameRate(frameRate_);
  // 2.
  if (keyframingPlayer_) setupKeyframedRange();
  // 3.
  const TimeRange clip = video->clipTimeRange();
  // The additional range counts from the clip's start: a clip starting at 5 s with an additional
  // range of 4 s from 2 s is read from 7 s to 11 s. An infinite duration selects the whole clip.
  if (additionalClipTimeRange_.duration < Time::positiveInfinity()) {
    outputClipTimeRange_ = TimeRange::make(clip.start + additionalClipTimeRange_.start, additionalClipTimeRange_.duration);
  } else {
    outputClipTimeRange_ = clip;
  }
  // 4.
  if (video->frontURL() && video->backURL()) {
    // The pair is tried first, then the single file, then the stitched one. If no URL is present
    // the coordinator stays null, which the code below allows for.
    coordinator_ = ZVVideoReaderCoordinator::initWithFrontURL(*video->frontURL(), *video->backURL(), outputClipTimeRange_);
  } else if (video->singleURL()) {
    coordinator_ = ZVVideoReaderCoordinator::initWithSingleURL(*video->singleURL(), outputClipTimeRange_);
  } else if (video->stitchedURL()) {
    coordinator_ = ZVVideoReaderCoordinator::initWithSingleURL(*video->stitchedURL(), outputClipTimeRange_);
  }
  // 5–6.
  const TimeRange read = coordinator_ ? coordinator_->timeRange() : outputClipTimeRange_;
  // Keyframing has already set the duration in output time, and the reader's media duration must
  // not overwrite it.
  if (!exportDuration_.isValid()) exportDuration_ = read.duration;
  keyframingStartTimeShift_ = Time::zero();
  endOutputSampleTime_ = read.end();
  // Added frames make output time run apart from media time. The end is then the export duration
  // counted from zero, and the trim start is kept as a shift that needToFetchNewFrame() adds back.
  if (exportShiftedFrames_ > 0) {
    if (keyframingPlayer_->validTrimRange()) keyframingStartTimeShift_ = keyframingPlayer_->trimTimeStart();
    endOutputSampleTime_ = exportDuration_;
  }
  // 7.
  const double guess = static_cast<double>(frameRate_) * exportDuration_.seconds();
  // The product is truncated, so 10 s at 29.97 frames per second give 299. The bounds keep the
  // conversion within int32_t; a zero, NaN or too large product gives 0.
  tempGuessTotalFrames_ = guess > 0 && guess < 2147483647.0 ? static_cast<int32_t>(guess) : 0;
  // 8.
  if (coordinator_) coordinator_->setDelegate(std::static_pointer_cast<ZVVideoReaderCoordinatorDelegate>(shared_from_this()));
}

platform::ErrorPtr ZVSphericalStitcherExporter::createRenderer() {
  // An adapter, when in use, creates the renderer instead. It is held weakly, so if it has gone
  // the export reports error 789.
  if (usesRendererAdapter_) {
    const auto adapter = rendererAdapter_.lock();
    return adapter ? adapter->createRenderer() : makeError(789, "Couldn't start stitch.");
  }
  if (renderPass_) return nullptr;
  // Photos always use the warping stitch level, videos only when they have a warp serializer.
  const bool stitchLevelWarp = outputPhoto_ || videoWarp_;
  ZVRendererSettings settings(workingTextureSize_, punchTextureSize_, outputProjection_, false,
                              stitchLevelWarp ? ZVRendererStitchLevelWarp : ZVRendererStitchLevelNoWarp, options_);
  platform::Value overlapScales;
  if (const auto video = std::dynamic_pointer_cast<ZVSphericalVideoAssetProvider>(assetProvider_)) {
    if (const auto& scales = video->eacOverlapScales()) overlapScales = platform::Value(platform::Value::Array(scales->begin(), scales->end()));
  }
  std::weak_ptr<ZVPixelBufferProvider> self = std::static_pointer_cast<ZVPixelBufferProvider>(shared_from_this());
  // The bundle reaches the exporter through a weak pointer, since the exporter keeps the renderer
  // that receives the bundle.
  auto bundle = std::make_shared<ZVRendererInputBundle>(
      self, assetProvider_ ? assetProvider_->geoCalProvider() : nullptr, overlapScales,
      assetProvider_ ? assetProvider_->stabilizationParser() : nullptr,
      assetProvider_ ? assetProvider_->assetProjection() : 1, assetProvider_ ? !assetProvider_->assetIsStitched() : false,
      std::weak_ptr<platform::media::PixelBuffer>());
  auto renderer = ZVRenderer::initWithMetalDevice(device_, std::move(bundle), settings, destination_);
  // The renderer is built outside the lock, which covers just the moment it is published.
  std::lock_guard lock(mutex_);
  renderer_ = std::move(renderer);
  return nullptr;
}

std::optional<std::filesystem::path> ZVSphericalStitcherExporter::temporaryMoviePath() const {
  return temporaryMovie_.path();
}

platform::ErrorPtr ZVSphericalStitcherExporter::createWriter() {
  // Photos and first-frame calls need no movie, so success is reported with writer_ left unset.
  if (outputPhoto_ || firstFrameCall_) return nullptr;
  if (!outputURL_) return makeError(789, "Couldn't start stitch.");
  platform::URL target = *outputURL_;
  // Sections left over from setup mean that sound is still to be added. The picture then goes to a
  // temporary movie, and addReframeAudio() produces the final file at outputURL_.
  const bool viaTemporaryMovie = timeShiftRanges_ && !timeShiftRanges_->empty();
  if (viaTemporaryMovie) {
    if (auto error = temporaryMovie_.create(temporaryDirectory_, outputURL_->path())) return error;
    target = platform::URL::fileURL(*temporaryMovie_.path());
  }
  std::weak_ptr<ZVVideoWriterCoordinatorDelegate> self =
      std::static_pointer_cast<ZVVideoWriterCoordinatorDelegate>(shared_from_this());
  auto writer = ZVVideoWriter::initWithOutputURL(target, writerOutputSize_, writerPixelBufferSize_, kWriterBitRate,
                                                 writerOutputType_, writerInPortrait_, self, false);
  auto error = writer->setUPWriter();
  // The writer is stored even when its setup failed, so callers must rely on the returned error
  // and not on writer() being non-null.
  std::lock_guard lock(mutex_);
  writer_ = std::move(writer);
  // The flag covers the output URL itself, so it stays unset while the picture goes to the
  // temporary movie.
  if (!error && !viaTemporaryMovie) outputFileCreated_ = true;
  return error;
}

std::shared_ptr<ZVVideoWriter> ZVSphericalStitcherExporter::writer() const {
  // The pointer is copied under the lock, and the caller's copy keeps the writer alive after the
  // lock is released.
  std::lock_guard lock(mutex_);
  return writer_;
}

int32_t ZVSphericalStitcherExporter::totalFrames() const {
  std::lock_guard lock(mutex_);
  return totalFrames_;
}

int32_t ZVSphericalStitcherExporter::numFramesWritten() const {
  std::lock_guard lock(mutex_);
  return numFramesWritten_;
}

Time ZVSphericalStitcherExporter::lastTextureSampleTime() const {
  std::lock_guard lock(mutex_);
  return lastTextureSampleTime_;
}

// Uses the count from the player's totalTimeExtended(), not exportShiftedFrames_, which is worked
// out from the exported start and end.
bool ZVSphericalStitcherExporter::freezeFrameInExport() const {
  return keyframingPlayer_ && keyframeManagerShiftedFrames_ > 0;
}
