// The frame loop: read one frame, fill the frame slot, render it, park the rendered buffer, append
// it when the writer asks, then ask for the next frame; the photo source, pause and the end of the
// source.

#include <cmath>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/Export/ZVExportEndOfSource.h"
#include "OmniraKit/Export/ZVSphericalStitcherExporter.h"

using platform::media::Time;
using platform::simd_float4x4;

namespace {

simd_float4x4 identityMatrix() {
  simd_float4x4 m{};
  m.columns[0].x = m.columns[1].y = m.columns[2].z = m.columns[3].w = 1;
  return m;
}

simd_float4x4 simdFromGLK(const platform::GLKMatrix4& g) {
  simd_float4x4 m{};
  // Both sides are addressed column first, so this is a plain copy without a transpose.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m.columns[c][r] = g.at(c, r);
  return m;
}

// The portrait quarter turn of a keyframe rotation: the first column becomes the negated second,
// the second the former first.
simd_float4x4 portraitTurn(const simd_float4x4& m) {
  // Works on a copy and reads from m, so overwriting the first column does not spoil the second.
  // For the identity, column 0 becomes (0, -1, 0, 0) and column 1 becomes (1, 0, 0, 0); columns 2
  // and 3 stay.
  simd_float4x4 turned = m;
  for (int r = 0; r < 4; ++r) {
    turned.columns[0][r] = -m.columns[1][r];
    turned.columns[1][r] = m.columns[0][r];
  }
  return turned;
}

}  // namespace

// ---- Starts.

void ZVSphericalStitcherExporter::startStitchingWithProgressHandler(ProgressHandler handler) {
  {
    // The handler has to be stored before the start, because startStitchInternal can fail at once
    // and reports through it.
    std::lock_guard lock(handlersMutex_);
    stitcherProgressBlock_ = std::move(handler);
  }
  startStitchInternal();
}

void ZVSphericalStitcherExporter::startStitchingWithCompletionHandler(CountingProgressHandler handler) {
  {
    std::lock_guard lock(handlersMutex_);
    oldStitcherProgressBlock_ = std::move(handler);
  }
  startStitchInternal();
}

void ZVSphericalStitcherExporter::stitchFirstFrameForVideo(FirstFrameHandler handler) {
  // Read by stillPath, which then ends through finishWithThumbnail and writes no file.
  firstFrameCall_ = true;
  {
    std::lock_guard lock(handlersMutex_);
    firstFrameVideoCompletionBlock_ = std::move(handler);
  }
  // A preview renders into plain buffers, as a still does: no writer, so nothing at the output
  // path is touched.
  if (auto error = createRenderer()) {
    failWithError(std::move(error));
    return;
  }
  // Makes doneWithPixelBuffer send the first rendered buffer to stillPath instead of parking it
  // for a writer.
  singleFrame_ = true;
  setupStitchVideoProgress();
  if (assetProvider_ && assetProvider_->providerError()) {
    failWithError(assetProvider_->providerError());
    return;
  }
  std::weak_ptr<ZVSphericalStitcherExporter> weak = weak_from_this();
  ZVSphericalUtilities::executeBlockOnBackgroundThread([weak] {
    if (const auto self = weak.lock()) self->startWhenRendererReady();
  });
}

void ZVSphericalStitcherExporter::startStitchInternal() {
  firstFrameCall_ = false;
  singleFrame_ = std::dynamic_pointer_cast<ZVSphericalPhotoAssetProvider>(assetProvider_) != nullptr && outputPhoto_;
  if (assetProvider_ && assetProvider_->providerError()) {
    failWithError(assetProvider_->providerError());
    return;
  }
  // A movie made from a photo whose director track gives no frames would never end.
  const bool fromPhoto = !outputPhoto_ && !std::dynamic_pointer_cast<ZVSphericalVideoAssetProvider>(assetProvider_);
  if (!assetProvider_ || (fromPhoto && totalFrames() <= 0)) {
    failWithError(makeError(789, "Couldn't start stitch."));
    return;
  }
  // A single still gets no writer. createPixelBuffer sees that and allocates plain buffers of the
  // writer's size instead.
  if (!singleFrame_) {
    if (auto error = createWriter()) {
      failWithError(std::move(error));
      return;
    }
  }
  if (auto error = createRenderer()) {
    failWithError(std::move(error));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    numFramesWritten_ = 0;
  }
  // Must run before startStitch, which picks its reading call by the callback that is set and
  // fails with 789 when a source exists but no callback does.
  setupStitchVideoProgress();
  std::weak_ptr<ZVSphericalStitcherExporter> weak = weak_from_this();
  ZVSphericalUtilities::executeBlockOnBackgroundThread([weak] {
    if (const auto self = weak.lock()) self->startWhenRendererReady();
  });
}

// Sets one of the three reading callbacks according to the video's layout. The choice is read
// again later: startStitch and loopInternal match it to a coordinator call, and
// isFramoraVideoFromPhoto takes the absence of all three as "no video source". The callbacks hold
// the exporter weakly, so a stored callback does not keep its owner alive.
void ZVSphericalStitcherExporter::setupStitchVideoProgress() {
  const auto video = std::dynamic_pointer_cast<ZVSphericalVideoAssetProvider>(assetProvider_);
  if (!video) return;
  std::weak_ptr<ZVSphericalStitcherExporter> weak = weak_from_this();
  if (video->numberOfBuffers() < 2) {
    singleProgressBlock_ = [weak](SampleBufferPtr buffer, bool finished) {
      if (const auto self = weak.lock()) self->readingCallback(std::move(buffer), nullptr, false, finished, false);
    };
    return;
  }
  const auto projection = video->assetProjection();
  // These projections use the dual-track coordinator calls. The flag also travels with the
  // callback to choose Top/Bottom or Front/Back wording in errors.
  const bool dualTrack = projection == 6 || projection == 7 || projection == 2;
  PairReadingCallback pair = [weak, dualTrack](SampleBufferPtr first, SampleBufferPtr second, bool finished) {
    if (const auto self = weak.lock()) self->readingCallback(std::move(first), std::move(second), true, finished, dualTrack);
  };
  if (dualTrack) {
    dualTrackProgressBlock_ = std::move(pair);
  } else {
    progressBlock_ = std::move(pair);
  }
}

void ZVSphericalStitcherExporter::startWhenRendererReady() {
  if (!usesRendererAdapter_) {
    startStitch();
    return;
  }
  const auto adapter = rendererAdapter_.lock();
  if (!adapter) return;
  std::weak_ptr<ZVSphericalStitcherExporter> weak = weak_from_this();
  // With a shared adapter the start waits for its signal; an exporter that owns its renderer goes
  // straight to startStitch above.
  adapter->whenReady([weak] {
    if (const auto self = weak.lock()) self->startStitch();
  });
}

void ZVSphericalStitcherExporter::startStitch() {
  // The start was handed to another thread, so a cancel may have come in between.
  if (ended_) return;
  if (coordinator_ || frameRequest_) {
    if (!progressBlock_ && !singleProgressBlock_ && !dualTrackProgressBlock_) {
      failWithError(makeError(789, "Couldn't start stitch."));
      return;
    }
    // A frameRequest_ takes precedence over the coordinator. It gets true for the first frame here
    // and false for later ones in loopInternal.
    if (frameRequest_) {
      frameRequest_(true);
    } else if (progressBlock_) {
      coordinator_->startReadingAndGrabFirstFrame(progressBlock_);
    } else if (singleProgressBlock_) {
      coordinator_->startReadingAndGrabFirstSingleFrame(singleProgressBlock_);
    } else {
      coordinator_->startReadingAndGrabFirstDualTrackFrame(dualTrackProgressBlock_);
    }
    return;
  }
  if (std::dynamic_pointer_cast<ZVSphericalPhotoAssetProvider>(assetProvider_)) {
    processImages();
    // processImages reports its failures through failWithError and returns nothing, so ended_ is
    // how this caller learns of them.
    if (!ended_) renderLoop();
    return;
  }
  failWithError(makeError(789, "Couldn't start stitch."));
}

// ---- Reading.

void ZVSphericalStitcherExporter::readingCallback(SampleBufferPtr first, SampleBufferPtr second, bool pair, bool finished,
                                                  bool dualTrack) {
  // Sorts what the reader delivered: a complete frame is queued and rendered, a missing one with
  // `finished` is the normal end, and a missing one without it is error 115. Completeness is
  // tested first, so a whole frame that arrives together with `finished` is still rendered.
  if (ended_) return;
  const bool whole = first && (!pair || second);
  if (whole) {
    std::vector<SampleBufferPtr> entry{std::move(first)};
    if (pair) entry.push_back(std::move(second));
    // Only the push is done on queue_. renderLoop must follow outside the block, because
    // nextFrameData enters queue_ with a sync of its own.
    queue_->sync([&] { sampleBuffers_.push_back(std::move(entry)); });
    renderLoop();
    return;
  }
  if (finished) {
    sourceFinished();
    return;
  }
  // The text tells which half is missing: with a pair where only the second buffer came, a
  // dual-track source gives "No outputTopVideo." and other pairs give "No outputFrontVideo."
  std::string_view description = "No outputStitchedVideo.";
  if (pair) {
    if (!first && second) description = dualTrack ? "No outputTopVideo." : "No outputFrontVideo.";
    else if (first && !second) description = dualTrack ? "No outputBottomVideo." : "No outputBackVideo.";
    else description = dualTrack ? "No outputTopVideo and outputBottomVideo." : "No outputFrontVideo and outputBackVideo.";
  }
  failWithError(makeError(115, description));
}

platform::Dictionary ZVSphericalStitcherExporter::nextFrameData() {
  platform::Dictionary frame;
  std::vector<SampleBufferPtr> entry;
  // Entries are pushed at the back and taken from the front, so frames leave in reading order.
  queue_->sync([&] {
    if (sampleBuffers_.empty()) return;
    entry = std::move(sampleBuffers_.front());
    sampleBuffers_.erase(sampleBuffers_.begin());
  });
  // An empty dictionary means "no usable frame"; renderLoop decides whether that is the end or an
  // error.
  if (entry.empty() || !entry[0]) return frame;
  const bool two = assetProvider_ && assetProvider_->numberOfBuffers() == 2;
  if (two && (entry.size() < 2 || !entry[1])) return frame;
  const Time stamp = entry[0]->presentationTimeStamp();
  {
    std::lock_guard lock(mutex_);
    // This stamp becomes the output time of a plain video frame in renderLoopRenderStep, and
    // renderLoop looks up stabilization and side-file indexes by it.
    lastTextureSampleTime_ = stamp;
  }
  platform::Value::Array buffers;
  for (size_t i = 0; i < (two ? 2u : 1u); ++i) {
    if (!entry[i]->imageBuffer()) return {};
    buffers.push_back(platform::Value::object(entry[i]->imageBuffer()));
  }
  frame[kZVPixelBufferArrayKey] = platform::Value(std::move(buffers));
  if (assetProvider_->assetProjection() == 1) {
    if (const auto metadata = assetProvider_->frameMetadataProvider()) {
      // The delay is expressed in the sample's own timescale, or in 600 when that is not positive.
      // For example, 0.5 s at 600 becomes 300/600.
      const Time offset = Time::makeWithSeconds(isogDelay_, stamp.timescale() > 0 ? stamp.timescale() : 600);
      if (auto iq = metadata->getIQMetadataForTime(stamp, true, frameRate_, offset)) {
        frame[kZVSphericalFrameMetadataKey] = platform::Value::object(iq);
      }
    }
  }
  return frame;
}

// ---- One frame.

void ZVSphericalStitcherExporter::renderLoop() {
  if (ended_) return;
  {
    std::lock_guard lock(mutex_);
    firstLoopStarted_ = true;
  }
  const auto video = std::dynamic_pointer_cast<ZVSphericalVideoAssetProvider>(assetProvider_);
  // Only a video takes a new source frame here. A movie made from a photo skips this block and
  // renders the slot that processImages filled once.
  if (video && !outputPhoto_) {
    auto frame = nextFrameData();
    const auto* buffersValue = frame.find(kZVPixelBufferArrayKey);
    if (!buffersValue || !buffersValue->isArray() || buffersValue->size() == 0) {
      // Having no frame is not always a failure. If everything is written, the movie is finished;
      // if every source frame was processed but some are not yet appended, the return leaves the
      // ending to processPixelBuffer. Anything else is error 542.
      if (allFramesWritten()) {
        finishVideoExport();
      } else if (!allFramesProcessed()) {
        failWithError(makeError(542, "Failed to get pixel buffers for frame."));
      }
      return;
    }
    std::vector<PixelBufferPtr> buffers;
    for (const auto& value : *buffersValue->arrayPtr()) {
      buffers.push_back(std::const_pointer_cast<platform::media::PixelBuffer>(value.objectAs<platform::media::PixelBuffer>()));
    }
    std::shared_ptr<ZVSphericalFrameMetadata> metadata;
    if (const auto* m = frame.find(kZVSphericalFrameMetadataKey)) {
      metadata = std::const_pointer_cast<ZVSphericalFrameMetadata>(m->objectAs<ZVSphericalFrameMetadata>());
    }
    const Time t = lastTextureSampleTime();
    // Identity is the fallback: without telemetry, or without an entry for this time, the frame is
    // rendered with no extra rotation.
    simd_float4x4 stabilization = identityMatrix(), iori = identityMatrix();
    std::optional<int64_t> warpIndex, nadirIndex, ersIndex;
    // Each side file counts from its own starting offset, so warp and nadir indexes are worked out
    // separately and may differ for the same frame. A missing file leaves its index empty.
    if (const auto& warp = video->warpSerializer()) {
      warpIndex = ZVSphericalUtilities::frameNumberForTime(t, true, warp->startingOffset(), frameRate_);
    }
    if (const auto& nadir = video->nadirSerializer()) {
      nadirIndex = ZVSphericalUtilities::frameNumberForTime(t, true, nadir->startingOffset(), frameRate_);
    }
    const auto ers = video->stabilizationParser();
    const auto old = video->oldStabilizationParser();
    const auto telemetry = video->frameMetadataProvider();
    if (ers || old || telemetry) {
      const Time o = video->telemetryOffset();
      if (ers && useERSMode_) ersIndex = ZVSphericalUtilities::frameNumberForTime(t, true, o, frameRate_);
      if (old) {
        if (const auto q = old->quaternionForTime(t, o, frameRate_)) {
          stabilization = ZVSphericalUtilities::rotationMatrixFromQuaternion(q->quat());
        }
      }
      // This runs after the old parser, so when both have a rotation for this time the telemetry's
      // replaces it.
      if (telemetry) {
        const unsigned state = static_cast<unsigned>(ZVMFStabilizationStateNumber_.value_or(4));
        if (const auto q = telemetry->getMetadataForTime(t, true, frameRate_, o, state)) {
          stabilization = ZVSphericalUtilities::rotationMatrixFromQuaternion(q->quat());
        }
        iori = ZVSphericalUtilities::rotationMatrixFromQuaternion(telemetry->getIORIQuatForTime(t, true, frameRate_, o));
      }
    }
    setCurrentPixelBuffers(std::move(buffers), stabilization, ersIndex, warpIndex, nadirIndex, iori, std::move(metadata));
    // The lock lasts to the end of this block and no further, because renderLoopRenderStep locks
    // mutex_ again. The count is compared with currentSourceFrame_ in allFramesProcessed.
    std::lock_guard lock(mutex_);
    ++sourceFramesProcessed_;
  }
  renderLoopRenderStep();
}

void ZVSphericalStitcherExporter::renderLoopRenderStep() {
  if (ended_) return;
  {
    std::lock_guard lock(mutex_);
    // A plain video takes its output time from the source frame. Shifted and photo-made movies
    // keep their own clock, which processPixelBuffer moves on after each append.
    if (exportShiftedFrames_ <= 0 && !isFramoraVideoFromPhoto()) currentOutputSampleTime_ = lastTextureSampleTime_;
    // Both times are invalid only until the first frame, which seeds them; currentPercent measures
    // progress from them.
    if (!startingPresentationTime_.isValid()) startingPresentationTime_ = currentOutputSampleTime_;
    if (!latestPresentationTime_.isValid()) latestPresentationTime_ = currentOutputSampleTime_;
  }
  // The view must be worked out for the current output time before render, which reads the stored
  // field of view and rotation.
  updateFramoraFOVAndRotationCheck();
  render();
}

void ZVSphericalStitcherExporter::updateFramoraFOVAndRotationCheck() {
  Time now;
  {
    std::lock_guard lock(mutex_);
    now = currentOutputSampleTime_;
  }
  // A motion map takes precedence: the keyframing player is not asked when one exists. An invalid
  // answer leaves the previous frame's view in place.
  if (framoraMotionMap_) {
    const auto answer = ZVSphericalUtilities::framoraRotationAndFOVForTime(now, *framoraMotionMap_, true, true);
    if (answer.valid) {
      std::lock_guard lock(mutex_);
      framoraCameraRotation_ = answer.rotation;
      framoraFov_ = answer.fieldOfView;
    }
    return;
  }
  if (!keyframingPlayer_) return;
  // The shift carries output time over to the player's timeline: with a shift of 2 s, the picture
  // at 1 s uses the keyframes at 3 s.
  const auto keyframe = keyframingPlayer_->keyframeAnimationPositionForTime(keyframingStartTimeShift_ + now);
  if (!keyframe) return;
  simd_float4x4 rotation = simdFromGLK(keyframe->cameraRotation());
  if (writerInPortrait_) rotation = portraitTurn(rotation);
  std::lock_guard lock(mutex_);
  framoraFov_ = keyframe->fov();
  framoraCameraRotation_ = rotation;
}

// Builds the punch for one frame, either from several motion-blur samples or from the single
// stored view. Blur needs the exporter's setting, the keyframe's own flag and at least one
// returned sample; if any is missing, control falls through to the single view at the end.
void ZVSphericalStitcherExporter::render() {
  if (!rendererPunch_) rendererPunch_ = std::make_unique<ZVRendererPunch>();
  Time now;
  float fov;
  simd_float4x4 rotation;
  {
    std::lock_guard lock(mutex_);
    now = currentOutputSampleTime_;
    fov = framoraFov_;
    rotation = framoraCameraRotation_;
  }
  if (keyframingPlayer_ && motionBlurEnabled_) {
    const Time t = keyframingStartTimeShift_ + now;
    const auto keyframe = keyframingPlayer_->keyframeAnimationPositionForTime(t);
    if (keyframe && keyframe->motionBlurEnabled()) {
      int count = 0;
      const auto samples = keyframingPlayer_->motionBlurKeyframeRenderAtTime(t, frameRate_, *keyframe, 33, &count, true,
                                                                              60.0f, platform::GLKMatrix4Identity);
      if (!samples.empty() && count > 0) {
        std::vector<ZVRendererMotionSample> motion;
        motion.reserve(samples.size());
        // The player hands its samples back already turned for a portrait aspect, so each
        // sample ends up turned once, like the single view.
        for (const auto& sample : samples) {
          motion.push_back(ZVRendererMotionSample{simdFromGLK(sample.cameraRotation), sample.fov});
        }
        rendererPunch_->setMotion(motion, count, writerAspectRatio_);
        renderPunch(*rendererPunch_);
        return;
      }
    }
  }
  rendererPunch_->setFOV(fov, rotation, writerAspectRatio_);
  renderPunch(*rendererPunch_);
}

// Sends the view to the shared adapter, the injected renderPass_ or the exporter's own renderer,
// in that order of preference. The return value only tells whether the pass could start; the
// finished picture comes later through doneWithPixelBuffer.
void ZVSphericalStitcherExporter::renderPunch(const ZVRendererPunch& punch) {
  if (usesRendererAdapter_) {
    const auto adapter = rendererAdapter_.lock();
    // A pass that cannot start hands no buffer back: the export would wait for ever.
    auto error = adapter ? adapter->render(punch) : makeError(501, "Error occured during export.");
    if (error) failWithError(std::move(error));
    return;
  }
  platform::ErrorPtr error;
  if (renderPass_) {
    error = renderPass_(punch);
  } else {
    std::shared_ptr<ZVRenderer> renderer;
    {
      // The pointer is copied under the lock and the pass runs outside it, so a cleanup on another
      // thread neither waits for the pass nor destroys the renderer under it.
      std::lock_guard lock(mutex_);
      renderer = renderer_;
    }
    if (!renderer) return;
    error = renderer->renderWithPunchState(&punch);
  }
  if (!error) return;
  // The previous pass hands its buffer back a moment before its pipeline is free again: a pass
  // refused for a full pool is tried again shortly, for a few seconds at most.
  const bool busy = error->domain() == kZVRendererStateManagerErrorDomain && error->code() == 3;
  if (busy && renderRetries_ < kMaxRenderRetries) {
    // doneWithPixelBuffer resets this count, so the limit applies to one frame's attempts and not
    // to the whole export.
    ++renderRetries_;
    std::weak_ptr<ZVSphericalStitcherExporter> weak = weak_from_this();
    // The retry runs after this call has returned, when the referenced punch may already hold
    // another view, so it works on its own copy.
    auto copy = std::make_shared<ZVRendererPunch>(punch);
    platform::DispatchQueue::global(platform::QueuePriority::Default)->asyncAfter(kRenderRetryDelay, [weak, copy] {
      if (const auto self = weak.lock(); self && !self->ended_) self->renderPunch(*copy);
    });
    return;
  }
  // A pass that cannot start hands no buffer back: the export would wait for ever.
  failWithError(std::move(error));
}

// ---- Frame slot (renderer side).

void ZVSphericalStitcherExporter::setCurrentPixelBuffers(std::vector<PixelBufferPtr> buffers,
                                                         const simd_float4x4& stabilization, std::optional<int64_t> ersIndex,
                                                         std::optional<int64_t> warpIndex, std::optional<int64_t> nadirIndex,
                                                         const simd_float4x4& iori,
                                                         std::shared_ptr<ZVSphericalFrameMetadata> metadata) {
  // All parts of the slot change in one block on this queue, so getCurrentFrameData cannot pair
  // one frame's pixels with another frame's rotation or indexes.
  pixelBufferSerialQueue_->sync([&] {
    pixelBuffers_ = std::move(buffers);
    frameStabilizationMatrix_ = stabilization;
    frameERSStabilizationArrayIndex_ = ersIndex;
    warpFileFrameIndex_ = warpIndex;
    nadirFileFrameIndex_ = nadirIndex;
    frameIORIMatrix_ = iori;
    frameMetaData_ = std::move(metadata);
    isNewPixelBuffers_ = true;
  });
}

bool ZVSphericalStitcherExporter::hasNewPixelBuffer() {
  bool fresh = false;
  pixelBufferSerialQueue_->sync([&] { fresh = isNewPixelBuffers_; });
  return fresh;
}

int32_t ZVSphericalStitcherExporter::expectedNumberOfPixelBuffers() {
  // The first positive count is remembered and returned from then on. Until there is one the
  // answer is 0 and the provider is asked again.
  if (!correctNumberOfPixelBuffers_ && assetProvider_ && assetProvider_->numberOfBuffers() > 0) {
    correctNumberOfPixelBuffers_ = assetProvider_->numberOfBuffers();
  }
  return correctNumberOfPixelBuffers_.value_or(0);
}

std::shared_ptr<ZVFrameData> ZVSphericalStitcherExporter::getCurrentFrameData() {
  std::shared_ptr<ZVFrameData> data;
  // Takes the whole slot as one consistent set and marks it as consumed, so hasNewPixelBuffer
  // stays false until the next setCurrentPixelBuffers. The pixels themselves remain, which lets
  // the same frame be rendered again.
  pixelBufferSerialQueue_->sync([&] {
    data = std::make_shared<ZVFrameData>(pixelBuffers_, expectedNumberOfPixelBuffers(), frameStabilizationMatrix_,
                                         frameERSStabilizationArrayIndex_, warpFileFrameIndex_, nadirFileFrameIndex_,
                                         frameIORIMatrix_, frameMetaData_);
    isNewPixelBuffers_ = false;
  });
  return data;
}

std::vector<ZVSphericalStitcherExporter::PixelBufferPtr> ZVSphericalStitcherExporter::getCurrentPixelBuffer() {
  std::vector<PixelBufferPtr> buffers;
  pixelBufferSerialQueue_->sync([&] {
    buffers = pixelBuffers_;
    // Fetching only the buffers consumes the slot as well. The matrix, index and metadata getters
    // below leave the flag alone, and since each enters the queue separately, two of them may see
    // different frames.
    isNewPixelBuffers_ = false;
  });
  return buffers;
}

platform::simd_float4x4 ZVSphericalStitcherExporter::getCurrentFrameStabilizationMatrix() {
  platform::simd_float4x4 matrix{};
  pixelBufferSerialQueue_->sync([&] { matrix = frameStabilizationMatrix_; });
  return matrix;
}

platform::simd_float4x4 ZVSphericalStitcherExporter::getCurrentFrameIORIMatrix() {
  platform::simd_float4x4 matrix{};
  pixelBufferSerialQueue_->sync([&] { matrix = frameIORIMatrix_; });
  return matrix;
}

std::optional<int64_t> ZVSphericalStitcherExporter::getCurrentFrameERSStabilizationArrayIndex() {
  std::optional<int64_t> index;
  pixelBufferSerialQueue_->sync([&] { index = frameERSStabilizationArrayIndex_; });
  return index;
}

std::shared_ptr<ZVSphericalFrameMetadata> ZVSphericalStitcherExporter::getCurrentFrameMetadata() {
  std::shared_ptr<ZVSphericalFrameMetadata> metadata;
  pixelBufferSerialQueue_->sync([&] { metadata = frameMetaData_; });
  return metadata;
}

void ZVSphericalStitcherExporter::clearCurrentPixelBuffer() {
  // Matrices and side-file indexes keep their old values; the next setCurrentPixelBuffers
  // overwrites them.
  pixelBufferSerialQueue_->sync([&] {
    pixelBuffers_.clear();
    frameMetaData_.reset();
    isNewPixelBuffers_ = false;
  });
}

void ZVSphericalStitcherExporter::rendererFailed(const platform::ErrorPtr& error) {
  // Handlers recognise a failure by its error, so a null one is replaced by the general export
  // error.
  failWithError(error ? error : makeError(501, "Error occured during export."));
}

std::shared_ptr<ZVWarpSerializer> ZVSphericalStitcherExporter::getWarpSerializer() {
  const auto video = std::dynamic_pointer_cast<ZVSphericalVideoAssetProvider>(assetProvider_);
  return video ? video->warpSerializer() : nullptr;
}

std::shared_ptr<ZVNadirSerializer> ZVSphericalStitcherExporter::getNadirSerializer() {
  const auto video = std::dynamic_pointer_cast<ZVSphericalVideoAssetProvider>(assetProvider_);
  return video ? video->nadirSerializer() : nullptr;
}

// ---- Destination side.

platform::media::PixelBufferPtr ZVSphericalStitcherExporter::createPixelBuffer() {
  if (const auto w = writer()) {
    // The first request for a buffer also opens the writing session, so it is open before the
    // first picture can come back for appending.
    startWriterCheck();
    return w->createPixelBuffer();
  }
  PixelBufferPtr buffer;
  ZVSphericalUtilities::setupPixelBuffer(&buffer, writerPixelBufferSize_);
  return buffer;
}

void ZVSphericalStitcherExporter::startWriterCheck() {
  const auto w = writer();
  // A writer that is already writing is left alone, so repeated buffer requests start the session
  // once.
  if (!w || w->isWriting()) return;
  const bool video = std::dynamic_pointer_cast<ZVSphericalVideoAssetProvider>(assetProvider_) != nullptr;
  // Plain video frames keep their source time stamps, so the session starts where the clip does:
  // for a clip beginning at 10 s, at 10 s. A start that is not numeric becomes zero. The other
  // movies run on the exporter's own clock and start at zero without source audio.
  if (video && exportShiftedFrames_ <= 0) {
    std::shared_ptr<platform::media::AssetReaderOutput> audio;
    if (coordinator_ && !ambisonicAudioEnabled_) audio = coordinator_->audioOutput();
    w->startSessionAtSourceTime(outputClipTimeRange_.start.isNumeric() ? outputClipTimeRange_.start : Time::zero(), audio);
  } else {
    w->startSessionAtSourceTime(Time::zero(), nullptr);
  }
}

void ZVSphericalStitcherExporter::doneWithPixelBuffer(const PixelBufferPtr& pixelBuffer, const platform::ErrorPtr& error) {
  if (ended_) return;
  // A pass has come back, so the next frame starts with its full number of retries.
  renderRetries_ = 0;
  // A pass that hands back no picture ends the export with its error; waiting would stall it.
  if (error || !pixelBuffer) {
    failWithError(error ? error : makeError(501, "Error occured during export."));
    return;
  }
  if (singleFrame_) {
    stillPath(pixelBuffer);
    return;
  }
  // Buffers go in at the front and readyForMedia takes them from the back, so the oldest is
  // written first: A then B is stored as [B, A], and A leaves first.
  queue_->sync([&] { writerPixelBufferQueue_.insert(writerPixelBufferQueue_.begin(), pixelBuffer); });
}

void ZVSphericalStitcherExporter::readyForMedia() {
  if (ended_) return;
  // The check, the pop and processPixelBuffer all run on queue_. Code reached from here must not
  // sync onto queue_ again; the next frame is therefore started through loop(), which goes to
  // loopQueue_ asynchronously.
  queue_->sync([&] {
    if (writerPixelBufferQueue_.empty()) return;
    const auto w = writer();
    // A frame the input cannot take now stays parked for the next request.
    const auto input = w ? w->videoWriterInput() : nullptr;
    if (!input || !input->isReadyForMoreMediaData()) return;
    const PixelBufferPtr buffer = writerPixelBufferQueue_.back();
    writerPixelBufferQueue_.pop_back();
    processPixelBuffer(buffer);
  });
}

void ZVSphericalStitcherExporter::processPixelBuffer(const PixelBufferPtr& pixelBuffer) {
  if (!pixelBuffer) {
    failWithError(makeError(501, "Error occured during export."));
    return;
  }
  // Held over both the thumbnail and the append, as makeMovieThumbnail reads the pixels without
  // locking them itself.
  pixelBuffer->lockBaseAddress();
  bool needThumbnail;
  {
    std::lock_guard lock(mutex_);
    needThumbnail = !exportThumbnail_;
  }
  if (needThumbnail) makeMovieThumbnail(pixelBuffer);
  const auto w = writer();
  Time now;
  {
    std::lock_guard lock(mutex_);
    // The next frame is requested only at the end of this method, so this is still the time the
    // buffer was rendered for.
    now = currentOutputSampleTime_;
  }
  platform::ErrorPtr error;
  // The rescaling below keeps the time and changes only its unit: 0.5 s is 500000000 at 1e9 and
  // 45000 at 90000.
  if (w && w->isWriting()) {
    // Output times of remapped and photo-made movies step in nanoseconds; the movie's track takes
    // the timescale of its first frames, and 32-bit durations at 1e9 would end after 4.3 s.
    error = w->appendPixelBuffer(pixelBuffer, useProgressCallUpdate() ? now.convertScale(90000) : now);
  } else {
    error = makeError(501, "Error occured during export.");
  }
  pixelBuffer->unlockBaseAddress();
  // A frame that did not go into the movie does not count as written.
  if (error) {
    failWithError(std::move(error));
    return;
  }
  bool done;
  {
    std::lock_guard lock(mutex_);
    latestPresentationTime_ = now;
    ++numFramesWritten_;
    // A total of 0 means that the length is not known yet, and the end is then found by
    // loopInternal or sourceFinished. With a total of 300, the 300th successful append sets this.
    done = totalFrames_ != 0 && totalFrames_ == numFramesWritten_;
  }
  if (done) {
    std::weak_ptr<ZVSphericalStitcherExporter> weak = weak_from_this();
    // Finishing waits for the writer's queue, on which this runs.
    ZVSphericalUtilities::executeBlockOnBackgroundThread([weak] {
      if (const auto self = weak.lock()) self->finishVideoExport();
    });
    return;
  }
  if (useProgressCallUpdate()) {
    int32_t written;
    {
      std::lock_guard lock(mutex_);
      // Moves the exporter's own clock to the next frame. A plain video skips this, as its next
      // source stamp sets the time.
      currentOutputSampleTime_ = currentOutputSampleTime_ + videoPresentationStep_;
      written = numFramesWritten_;
    }
    progressCallFor(written);
  }
  loop();
}

// ---- Next frame, pause.

void ZVSphericalStitcherExporter::loop() {
  std::weak_ptr<ZVSphericalStitcherExporter> weak = weak_from_this();
  loopQueue_->async([weak] {
    if (const auto self = weak.lock()) self->loopInternal();
  });
}

void ZVSphericalStitcherExporter::loopInternal() {
  if (ended_) return;
  // A pause takes effect between frames: the frame in work is appended first, and the chain stops
  // here until resume starts it again.
  if (paused_) {
    updateLoopStopped(true);
    return;
  }
  updateLoopStopped(false);
  // There is nothing to read for a photo, so the filled slot is rendered again at the advanced
  // output time.
  if (isFramoraVideoFromPhoto()) {
    std::weak_ptr<ZVSphericalStitcherExporter> weak = weak_from_this();
    ZVSphericalUtilities::executeBlockOnBackgroundThread([weak] {
      if (const auto self = weak.lock()) self->renderLoop();
    });
    return;
  }
  bool pastEnd;
  {
    std::lock_guard lock(mutex_);
    // Only used while the frame total is unknown; with a known total, processPixelBuffer ends the
    // movie by count.
    pastEnd = totalFrames_ == 0 && currentOutputSampleTime_ > endOutputSampleTime_;
  }
  if (pastEnd) {
    sourceFinished();
    return;
  }
  // When this returns true, no new source frame may be requested.
  if (repeatFrameCheck()) return;
  if (frameRequest_) {
    frameRequest_(false);
  } else if (!coordinator_) {
    return;
  } else if (progressBlock_) {
    coordinator_->getDualFrameBufferWithCompletion(progressBlock_);
  } else if (singleProgressBlock_) {
    coordinator_->getFrameBufferWithCompletion(singleProgressBlock_);
  } else if (dualTrackProgressBlock_) {
    coordinator_->getDualTrackFrameBuffersWithCompletion(dualTrackProgressBlock_);
  }
}

void ZVSphericalStitcherExporter::pause() {
  std::weak_ptr<ZVSphericalStitcherExporter> weak = weak_from_this();
  // The flag changes on loopQueue_, where loopInternal also reads it, so pause, resume and loop
  // steps keep the order in which they were queued.
  loopQueue_->async([weak] {
    if (const auto self = weak.lock()) self->paused_ = true;
  });
}

void ZVSphericalStitcherExporter::resume() {
  std::weak_ptr<ZVSphericalStitcherExporter> weak = weak_from_this();
  loopQueue_->async([weak] {
    const auto self = weak.lock();
    if (!self) return;
    self->paused_ = false;
    // The loop is restarted only if it really stopped. If resume comes before loopInternal noticed
    // the pause, the running chain simply goes on, and a second one beside it would request frames
    // twice.
    if (self->loopStopped_) self->loop();
  });
}

void ZVSphericalStitcherExporter::updateLoopStopped(bool stopped) {
  // The writer hears only of changes, although loopInternal calls this for every frame.
  if (loopStopped_ == stopped) return;
  loopStopped_ = stopped;
  if (const auto w = writer()) {
    if (stopped) w->pause();
    else w->resume();
  }
}

// ---- End of the source.

void ZVSphericalStitcherExporter::sourceFinished() {
  {
    std::lock_guard lock(mutex_);
    doneWithSourceFrames_ = true;
    // A known total is kept. Otherwise it is fixed now as extra frames plus source frames: 120
    // shifted and 300 source frames give 420. checkIfFinished follows outside the lock because it
    // takes mutex_ itself.
    if (totalFrames_ == 0) totalFrames_ = exportShiftedFrames_ + currentSourceFrame_;
  }
  checkIfFinished();
}

void ZVSphericalStitcherExporter::checkIfFinished() {
  int32_t total, written;
  {
    std::lock_guard lock(mutex_);
    total = totalFrames_;
    written = numFramesWritten_;
  }
  using Outcome = ZVExportEndOfSource::Outcome;
  // The numbers are copied first and repeatFrameCheck is passed as a function, so it runs without
  // mutex_ held by this method.
  switch (ZVExportEndOfSource::decide(total, written, exportShiftedFrames_, [this] { return repeatFrameCheck(); })) {
    case Outcome::Finish:
      finishVideoExport();
      return;
    case Outcome::WaitForHeldFrame:
      // Not an end and not an error: the export goes on with the held frame, and a later append
      // brings the finish.
      return;
    case Outcome::FailShortWithoutMoments:
      failWithError(makeError(ZVExportEndOfSource::kShortWithoutMomentsCode, "Error occured during export."));
      return;
    case Outcome::FailShortOfMoments:
      failWithError(makeError(ZVExportEndOfSource::kShortOfMomentsCode, "Error occured during export."));
      return;
  }
}

bool ZVSphericalStitcherExporter::allFramesWritten() const {
  std::lock_guard lock(mutex_);
  // The test for a non-zero total matters, because with an unknown length 0 written of 0 would
  // count as complete.
  return totalFrames_ != 0 && doneWithSourceFrames_ && numFramesWritten_ >= totalFrames_;
}

bool ZVSphericalStitcherExporter::allFramesProcessed() const {
  std::lock_guard lock(mutex_);
  // Processed means taken into the frame slot, not written; renderLoop uses the difference to tell
  // frames still on their way from a missing frame.
  return doneWithSourceFrames_ && sourceFramesProcessed_ == currentSourceFrame_;
}

bool ZVSphericalStitcherExporter::isFramoraVideoFromPhoto() const {
  // Judged by the reading callbacks and not by the provider, so the answer is meaningful only
  // after setupStitchVideoProgress. It is also true for a still, which is why
  // useProgressCallUpdate tests outputPhoto_ as well.
  return !progressBlock_ && !singleProgressBlock_ && !dualTrackProgressBlock_;
}

void ZVSphericalStitcherExporter::updateForCurrentFrame(int32_t frameNumber) {
  {
    std::lock_guard lock(mutex_);
    currentSourceFrame_ = frameNumber;
  }
  // Plain videos report progress by source frame here. Stepped movies report after each append in
  // processPixelBuffer, so they use this only for frame 0.
  if (frameNumber == 0 || !useProgressCallUpdate()) progressCallFor(frameNumber);
}

// ---- Photo frame slot.

void ZVSphericalStitcherExporter::processImages() {
  bool filled = false;
  // A filled slot means that the photo is already loaded; a second call is an error rather than a
  // reload.
  pixelBufferSerialQueue_->sync([&] { filled = !pixelBuffers_.empty(); });
  if (filled) {
    failWithError(makeError(222, "Calling processImages twice."));
    return;
  }
  const auto photo = std::dynamic_pointer_cast<ZVSphericalPhotoAssetProvider>(assetProvider_);
  if (!photo) {
    failWithError(makeError(654, "Calling processImages on a non-PhotoAssetProvider."));
    return;
  }
  const auto frame = ZVSphericalUtilities::frameDataFromPhotoAssetProvider(*photo);
  simd_float4x4 stabilization = identityMatrix();
  if (const auto telemetry = photo->frameMetadataProvider()) {
    const unsigned state = static_cast<unsigned>(ZVMFStabilizationStateNumber_.value_or(4));
    // A photo is a single moment, so telemetry is read at time zero with no offset, using the same
    // default state of 4 as for video frames.
    if (const auto q = telemetry->getMetadataForTime(Time::zero(), true, 0, Time::zero(), state)) {
      stabilization = ZVSphericalUtilities::rotationMatrixFromQuaternion(q->quat());
    }
  }
  const auto* buffersValue = frame.find(kZVPixelBufferArrayKey);
  if (!buffersValue || !buffersValue->isArray() || buffersValue->size() == 0) return;
  std::vector<PixelBufferPtr> buffers;
  for (const auto& value : *buffersValue->arrayPtr()) {
    if (auto buffer = value.objectAs<platform::media::PixelBuffer>()) {
      buffers.push_back(std::const_pointer_cast<platform::media::PixelBuffer>(buffer));
    }
  }
  std::shared_ptr<ZVSphericalFrameMetadata> metadata;
  if (const auto* m = frame.find(kZVSphericalFrameMetadataKey)) {
    metadata = std::const_pointer_cast<ZVSphericalFrameMetadata>(m->objectAs<ZVSphericalFrameMetadata>());
  }
  // The three empty indexes belong to per-frame side files of a video, which a photo export does
  // not use.
  setCurrentPixelBuffers(std::move(buffers), stabilization, std::nullopt, std::nullopt, std::nullopt, identityMatrix(),
                         std::move(metadata));
}
