// The older player view as the renderer's frame source: pulling each refresh's frames from the
// layout's outputs with their side data routed by stabilization mode, the hand-over into the
// frame slot and the slot's readers, the renderer's queries, and the director-track camera.
#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Legacy/ZVSphericalPlayerViewOld.h"
#include "OmniraKit/Players/ZVPlayerMatrices.h"
#include "platform/foundation/SystemLog.h"

using platform::media::DisplayTimeStamp;
using Time = ZVSphericalPlayerViewOld::Time;
using Matrix = ZVSphericalPlayerViewOld::Matrix;
using SourceLayout = ZVSphericalPlayerViewOld::SourceLayout;

// ---- Frame pulling ----

Time ZVSphericalPlayerViewOld::processFrameAtTimeInterval(const DisplayTimeStamp& timeStamp) {
  // A pull gives back two times: the one framePull_ writes through the pointer, which is this
  // method's result, and the sample time of the frame handed over, which only steers the
  // director-track camera below.
  Time read = Time::invalid();
  Time display = Time::invalid();
  switch (outputLayout()) {
    case SourceLayout::FrontBack: display = processFisheyeFrameAtTimeInterval(timeStamp, &read); break;
    case SourceLayout::TopBottom: display = processDualTrackEACFrameAtTimeInterval(timeStamp, &read); break;
    case SourceLayout::Single: display = processSingleOutputFrameAtTimeInterval(timeStamp, &read); break;
    case SourceLayout::None: return Time::invalid();
  }
  // The camera moves only when a frame was really handed over. On a refresh without one, rotation
  // and field of view keep their last values and so stay matched to the picture still in the slot.
  if (framoraMotionMap_ && display.isValid()) {
    const auto video = videoProvider();
    // The frame's time counts from the start of what is played, while the director track is looked
    // up with the clip's start added. Without a video provider there is no such shift.
    const Time clipStart = video ? video->clipTimeRange().start : Time::zero();
    updateFramoraFOVAndRotationForTime(display, clipStart, *framoraMotionMap_);
  }
  return read;
}

Time ZVSphericalPlayerViewOld::processFisheyeFrameAtTimeInterval(const DisplayTimeStamp& timeStamp, Time* timeRead) {
  // The order is front then back, because the position in this list is the track number that
  // outputField and playerField use when the pull asks for an output to be made again.
  return pullFrame(SourceLayout::FrontBack, {videoOutputFront_.load(), videoOutputBack_.load()}, timeStamp, timeRead);
}

Time ZVSphericalPlayerViewOld::processDualTrackEACFrameAtTimeInterval(const DisplayTimeStamp& timeStamp,
                                                                      Time* timeRead) {
  return pullFrame(SourceLayout::TopBottom, {videoOutputTop_.load(), videoOutputBottom_.load()}, timeStamp, timeRead);
}

Time ZVSphericalPlayerViewOld::processSingleOutputFrameAtTimeInterval(const DisplayTimeStamp& timeStamp,
                                                                      Time* timeRead) {
  return pullFrame(SourceLayout::Single, {videoOutputSingle_.load()}, timeStamp, timeRead);
}

Time ZVSphericalPlayerViewOld::pullFrame(SourceLayout layout, const std::vector<OutputPtr>& outputs,
                                         const DisplayTimeStamp& timeStamp, Time* timeRead) {
  // outputLayout() saw these outputs a moment ago, but the main thread may have taken one out
  // since then for replacement. Half a pair is never pulled; this refresh simply yields no frame.
  for (const auto& output : outputs)
    if (!output) return Time::invalid();
  // The callback only queues work on the main queue, so a pull that asks for a new output ends
  // without it, and a later refresh picks up the replacement.
  auto frame = framePull_.pull(outputs, timeStamp, timeRead,
                               [this, layout](size_t track) { recreateOutput(layout, track); });
  if (!frame) return Time::invalid();
  // Side data is looked up by the sample time of the frame that came out, not by the refresh time
  // asked for, so that matrices and rows belong to this very picture.
  const ZVPlayerFrameSideData::Data data = ZVPlayerFrameSideData::read(
      ZVPlayerFrameSideData::sourcesFor(assetProvider_.get(), layout, frameRate_,
                                        static_cast<unsigned>(currentZVMFStabilizationState_)),
      frame->sampleTime);
  // The stabilization time advances only on pulls that read this data; otherwise the previous
  // value stays. The lock must end with this block, because the setters called below take the same
  // mutex.
  if (data.readZVMF) {
    std::lock_guard lock(stateMutex_);
    currentStabilizationTime_ = frame->sampleTime;
  }
  // Routing by mode decides whether stabilization goes into the view-wide current values, or
  // travels with the frame through the slot, or both.
  const ZVPlayerFrameSideData::Routed routed = ZVPlayerFrameSideData::route(data, currentStabilizationMode_);
  if (routed.currentMatrix) setCurrentStabilizationMatrix(*routed.currentMatrix);
  // The setter takes an optional row, and an empty one is a value like any other. A separate flag
  // therefore tells "store this, even if empty" from "leave the stored row alone"; the matrix
  // above needs none, since its absence already means leave it.
  if (routed.setsCurrentERSRow) setCurrentERSStabilizationArrayIndex(routed.currentERSRow);
  // Picture and side data are handed over in one call so that they stay together. Only the buffers
  // are moved out of the frame, so its sample time can still be read here and returned.
  setCurrentPixelBuffers(std::move(frame->buffers), routed.frameMatrix, routed.frameERSRow, data.warpRow,
                         data.nadirRow, data.ioriMatrix, frame->sampleTime, data.metadata);
  return frame->sampleTime;
}

// ---- The director-track camera ----

void ZVSphericalPlayerViewOld::updateFramoraFOVAndRotationForTime(Time time, Time offset, const MotionMap& motionMap) {
  // The lookup time is the sum of both: a frame at 2 s in a clip that starts at 5 s uses the
  // director record for 7 s.
  const ZVFramoraRotationAndFOV record =
      ZVSphericalUtilities::framoraRotationAndFOVForTime(time + offset, motionMap, true, true);
  // An invalid record is logged and changes nothing, so the camera holds its last good rotation
  // and field of view instead of jumping.
  if (!record.valid) {
    platform::SystemLog::write("OmniraKit", "ZVSphericalPlayerViewOld", platform::LogType::Error,
                               "Invalid FramoraData from ZVSphericalUtilities");
    return;
  }
  std::lock_guard lock(stateMutex_);
  // The record's rotation is the left factor and the initial rotation the right one. Matrix
  // products do not commute, so swapping them would turn the camera about different axes.
  framoraCameraRotation_ = ZVPlayerMatrices::multiply(record.rotation, initialRotation_);
  framoraFov_ = record.fieldOfView;
}

// ---- The frame slot ----

void ZVSphericalPlayerViewOld::setCurrentPixelBuffers(std::shared_ptr<PixelBuffers> buffers,
                                                      const Matrix& frameStabilizationMatrix,
                                                      std::optional<int64_t> frameERSStabilizationArrayIndex,
                                                      std::optional<int64_t> warpFileFrameIndex,
                                                      std::optional<int64_t> nadirFileFrameIndex,
                                                      const Matrix& frameIORIMatrix, Time sampleTime,
                                                      std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata) {
  // The values fill the slot's frame by position. Both matrices share one type, as do the three
  // optional indices, so a swapped pair would still compile and silently attach the wrong side
  // data.
  frameSlot_.handOver({std::move(buffers), frameStabilizationMatrix, frameERSStabilizationArrayIndex,
                       warpFileFrameIndex, nadirFileFrameIndex, frameIORIMatrix, sampleTime,
                       std::move(frameMetadata)});
}

bool ZVSphericalPlayerViewOld::hasNewPixelBuffer() { return frameSlot_.hasNewFrame(); }

std::shared_ptr<ZVFrameData> ZVSphericalPlayerViewOld::getCurrentFrameData() {
  return frameSlot_.takeFrameData(expectedNumberOfPixelBuffers());
}

void ZVSphericalPlayerViewOld::clearCurrentPixelBuffer() { frameSlot_.clear(); }

std::shared_ptr<ZVSphericalPlayerViewOld::PixelBuffers> ZVSphericalPlayerViewOld::getCurrentPixelBuffer() {
  return frameSlot_.takePixelBuffers();
}

Matrix ZVSphericalPlayerViewOld::getCurrentFrameStabilizationMatrix() {
  return frameSlot_.frame().frameStabilizationMatrix;
}

Matrix ZVSphericalPlayerViewOld::getCurrentFrameIORIMatrix() { return frameSlot_.frame().frameIORIMatrix; }

std::optional<int64_t> ZVSphericalPlayerViewOld::getCurrentFrameERSStabilizationArrayIndex() {
  return frameSlot_.frame().frameERSStabilizationArrayIndex;
}

std::shared_ptr<ZVSphericalFrameMetadata> ZVSphericalPlayerViewOld::getCurrentFrameMetadata() {
  return frameSlot_.frame().frameMetadata;
}

Time ZVSphericalPlayerViewOld::sampleTime() { return frameSlot_.frame().sampleTime; }

// ---- What the renderer asks of its frame source ----

int32_t ZVSphericalPlayerViewOld::expectedNumberOfPixelBuffers() {
  // The first positive count is kept and the provider is not asked again while it is stored. An
  // answer of 2 is stored and returned from then on; an answer of 0 or less is returned as 0 and
  // not stored.
  if (correctNumberOfPixelBuffers_) return *correctNumberOfPixelBuffers_;
  if (!assetProvider_) return 0;
  const int count = assetProvider_->numberOfBuffers();
  // A provider that does not know yet is asked again next time.
  if (count > 0) correctNumberOfPixelBuffers_ = count;
  return count > 0 ? count : 0;
}

// Without a provider the answer is false, so an empty view does not ask for stitching.
bool ZVSphericalPlayerViewOld::mediaNeedsToBeStitched() { return assetProvider_ && !assetProvider_->assetIsStitched(); }

int64_t ZVSphericalPlayerViewOld::sourceProjection() { return assetProvider_ ? assetProvider_->assetProjection() : 1; }

platform::Value ZVSphericalPlayerViewOld::getEACOverlapScales() {
  const auto video = videoProvider();
  if (!video || !video->eacOverlapScales()) return {};
  return platform::Value(platform::Value::Array(*video->eacOverlapScales()));
}

// The parser comes from whichever provider is set, whereas the warp and nadir serializers below
// exist only on a video provider and are null for other assets.
std::shared_ptr<ZVERSStabilizationParser> ZVSphericalPlayerViewOld::getERSStabilizationParser() {
  return assetProvider_ ? assetProvider_->stabilizationParser() : nullptr;
}

std::shared_ptr<ZVWarpSerializer> ZVSphericalPlayerViewOld::getWarpSerializer() {
  const auto video = videoProvider();
  return video ? video->warpSerializer() : nullptr;
}

std::shared_ptr<ZVNadirSerializer> ZVSphericalPlayerViewOld::getNadirSerializer() {
  const auto video = videoProvider();
  return video ? video->nadirSerializer() : nullptr;
}

// ---- Stabilization and director-track state ----

Matrix ZVSphericalPlayerViewOld::currentStabilizationMatrix() const {
  // The accessors from here on copy their value under stateMutex_, the lock the frame pull writes
  // under, so a reader on another thread cannot get a half-written matrix.
  std::lock_guard lock(stateMutex_);
  return currentStabilizationMatrix_;
}

void ZVSphericalPlayerViewOld::setCurrentStabilizationMatrix(const Matrix& m) {
  std::lock_guard lock(stateMutex_);
  currentStabilizationMatrix_ = m;
}

std::optional<int64_t> ZVSphericalPlayerViewOld::currentERSStabilizationArrayIndex() const {
  std::lock_guard lock(stateMutex_);
  return currentERSStabilizationArrayIndex_;
}

void ZVSphericalPlayerViewOld::setCurrentERSStabilizationArrayIndex(std::optional<int64_t> row) {
  std::lock_guard lock(stateMutex_);
  currentERSStabilizationArrayIndex_ = row;
}

Time ZVSphericalPlayerViewOld::currentStabilizationTime() const {
  std::lock_guard lock(stateMutex_);
  return currentStabilizationTime_;
}

Matrix ZVSphericalPlayerViewOld::framoraCameraRotation() const {
  std::lock_guard lock(stateMutex_);
  return framoraCameraRotation_;
}

float ZVSphericalPlayerViewOld::framoraFov() const {
  std::lock_guard lock(stateMutex_);
  return framoraFov_;
}
