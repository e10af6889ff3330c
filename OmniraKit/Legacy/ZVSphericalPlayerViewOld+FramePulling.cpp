// The older player view as the renderer's frame source: pulling each refresh's frames from the
// layout's outputs, the frame's side data and its routing by stabilization mode, the hand-over
// into the frame slot and the slot's readers, the director-track camera and the time properties.
#include <cmath>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Legacy/ZVSphericalPlayerViewOld.h"
#include "OmniraKit/Players/ZVPlayerMatrices.h"
#include "platform/foundation/SystemLog.h"

using platform::media::DisplayTimeStamp;
using Time = ZVSphericalPlayerViewOld::Time;
using Matrix = ZVSphericalPlayerViewOld::Matrix;
using SourceLayout = ZVSphericalPlayerViewOld::SourceLayout;

namespace {

// The rotation of a sample's quaternion; none for a missing sample or one with no direction
// (a zero or non-finite quaternion would normalise to NaN).
std::optional<Matrix> rotationOf(const std::shared_ptr<ZVSphericalTimestampedQuaternion>& sample) {
  if (!sample) return std::nullopt;
  const platform::simd_float4 q = sample->quat();
  const double norm = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]);
  if (!std::isfinite(norm) || norm == 0) return std::nullopt;
  return ZVSphericalUtilities::rotationMatrixFromQuaternion(q);
}

}  // namespace

// ---- Side data ----

SourceLayout ZVSphericalPlayerViewOld::sourceLayoutFor(int numberOfBuffers, int64_t assetProjection) {
  if (numberOfBuffers < 2) return SourceLayout::Single;
  return assetProjection == 6 || assetProjection == 7 ? SourceLayout::TopBottom : SourceLayout::FrontBack;
}

ZVSphericalPlayerViewOld::FrameSideData ZVSphericalPlayerViewOld::frameSideData(const FrameSideSources& sources,
                                                                                Time displayTime) {
  FrameSideData data{ZVPlayerMatrices::identity(), ZVPlayerMatrices::identity(), std::nullopt, std::nullopt, std::nullopt, nullptr, false,
                     false};
  const auto frameNumber = [&](Time offset) -> int64_t {
    return ZVSphericalUtilities::frameNumberForTime(displayTime, false, offset, sources.frameRate);
  };
  // The single layout carries no warp or nadir row.
  if (sources.layout != SourceLayout::Single) {
    if (sources.warpStartingOffset) data.warpRow = frameNumber(*sources.warpStartingOffset);
    if (sources.nadirStartingOffset) data.nadirRow = frameNumber(*sources.nadirStartingOffset);
  }
  const auto& metadata = sources.frameMetadataProvider;
  const bool gate = sources.hasERSParser || sources.oldStabilizationParser ||
                    (sources.layout != SourceLayout::FrontBack && metadata);
  if (gate) {
    if (sources.hasERSParser) data.ersRow = frameNumber(sources.offset);
    if (sources.oldStabilizationParser) {
      if (const auto rotation = rotationOf(
              sources.oldStabilizationParser->quaternionForTime(displayTime, sources.offset, sources.frameRate))) {
        data.stabilizationMatrix = *rotation;
        data.olderFileRotation = true;
      }
    }
    if (sources.layout != SourceLayout::FrontBack && metadata) {
      data.readZVMF = true;
      if (const auto rotation = rotationOf(metadata->getMetadataForTime(
              displayTime, false, sources.frameRate, sources.offset, sources.zvmfStabilizationState)))
        data.stabilizationMatrix = *rotation;
    }
  }
  if (sources.layout != SourceLayout::FrontBack && metadata) {
    const platform::simd_float4 q = metadata->getIORIQuatForTime(displayTime, false, sources.frameRate, sources.offset);
    if (const auto rotation = rotationOf(std::make_shared<ZVSphericalTimestampedQuaternion>(0, q)))
      data.ioriMatrix = *rotation;
  }
  if (sources.layout == SourceLayout::FrontBack && metadata)
    data.metadata = metadata->getIQMetadataForTime(displayTime, false, sources.frameRate, sources.offset);
  return data;
}

ZVSphericalPlayerViewOld::RoutedSideData ZVSphericalPlayerViewOld::routeSideData(const FrameSideData& data,
                                                                                 uint64_t stabilizationMode) {
  RoutedSideData routed{data.stabilizationMatrix, std::nullopt, std::nullopt, false, std::nullopt};
  // Without the older file's own mode its rotation is kept aside for a later switch to that mode.
  if ((stabilizationMode == 0 || stabilizationMode == 2) && data.olderFileRotation) {
    routed.currentMatrix = data.stabilizationMatrix;
    routed.frameMatrix = ZVPlayerMatrices::identity();
  }
  if (stabilizationMode == 2) {
    routed.frameERSRow = data.ersRow;
  } else {
    routed.setsCurrentERSRow = true;
    routed.currentERSRow = data.ersRow;
  }
  return routed;
}

ZVSphericalPlayerViewOld::FrameSideSources ZVSphericalPlayerViewOld::sideSources(SourceLayout layout) const {
  FrameSideSources sources;
  sources.layout = layout;
  sources.frameRate = frameRate_;
  sources.zvmfStabilizationState = static_cast<unsigned>(currentZVMFStabilizationState_);
  const auto video = videoProvider();
  if (!assetProvider_) return sources;
  sources.hasERSParser = assetProvider_->stabilizationParser() != nullptr;
  sources.oldStabilizationParser = assetProvider_->oldStabilizationParser();
  sources.frameMetadataProvider = assetProvider_->frameMetadataProvider();
  if (video) {
    if (const auto warp = video->warpSerializer()) sources.warpStartingOffset = warp->startingOffset();
    if (const auto nadir = video->nadirSerializer()) sources.nadirStartingOffset = nadir->startingOffset();
    const Time telemetry =
        layout == SourceLayout::Single
            ? ZVSphericalUtilities::extractTelemetryOffsetFromURL(
                  video->frontURL() ? std::optional<std::filesystem::path>(video->frontURL()->path()) : std::nullopt)
            : video->telemetryOffset();
    sources.offset = telemetry + video->clipTimeRange().start;
  }
  return sources;
}

// ---- Frame pulling ----

Time ZVSphericalPlayerViewOld::processFrameAtTimeInterval(const DisplayTimeStamp& timeStamp) {
  Time read = Time::invalid();
  Time display = Time::invalid();
  switch (outputLayout()) {
    case SourceLayout::FrontBack: display = processFisheyeFrameAtTimeInterval(timeStamp, &read); break;
    case SourceLayout::TopBottom: display = processDualTrackEACFrameAtTimeInterval(timeStamp, &read); break;
    case SourceLayout::Single: display = processSingleOutputFrameAtTimeInterval(timeStamp, &read); break;
    case SourceLayout::None: return Time::invalid();
  }
  if (framoraMotionMap_ && display.isValid()) {
    const auto video = videoProvider();
    const Time clipStart = video ? video->clipTimeRange().start : Time::zero();
    updateFramoraFOVAndRotationForTime(display, clipStart, *framoraMotionMap_);
  }
  return read;
}

Time ZVSphericalPlayerViewOld::processFisheyeFrameAtTimeInterval(const DisplayTimeStamp& timeStamp, Time* timeRead) {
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
  for (const auto& output : outputs)
    if (!output) return Time::invalid();
  auto frame = framePull_.pull(outputs, timeStamp, timeRead,
                               [this, layout](size_t track) { recreateOutput(layout, track); });
  if (!frame) return Time::invalid();
  const FrameSideData data = frameSideData(sideSources(layout), frame->sampleTime);
  if (data.readZVMF) {
    std::lock_guard lock(stateMutex_);
    currentStabilizationTime_ = frame->sampleTime;
  }
  const RoutedSideData routed = routeSideData(data, currentStabilizationMode_);
  if (routed.currentMatrix) setCurrentStabilizationMatrix(*routed.currentMatrix);
  if (routed.setsCurrentERSRow) setCurrentERSStabilizationArrayIndex(routed.currentERSRow);
  setCurrentPixelBuffers(std::move(frame->buffers), routed.frameMatrix, routed.frameERSRow, data.warpRow,
                         data.nadirRow, data.ioriMatrix, frame->sampleTime, data.metadata);
  return frame->sampleTime;
}

// ---- The director-track camera ----

void ZVSphericalPlayerViewOld::updateFramoraFOVAndRotationForTime(Time time, Time offset, const MotionMap& motionMap) {
  const ZVFramoraRotationAndFOV record =
      ZVSphericalUtilities::framoraRotationAndFOVForTime(time + offset, motionMap, true, true);
  if (!record.valid) {
    platform::SystemLog::write("OmniraKit", "ZVSphericalPlayerViewOld", platform::LogType::Error,
                               "Invalid FramoraData from ZVSphericalUtilities");
    return;
  }
  std::lock_guard lock(stateMutex_);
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
  if (correctNumberOfPixelBuffers_) return *correctNumberOfPixelBuffers_;
  if (!assetProvider_) return 0;
  const int count = assetProvider_->numberOfBuffers();
  // A provider that does not know yet is asked again next time.
  if (count > 0) correctNumberOfPixelBuffers_ = count;
  return count > 0 ? count : 0;
}

bool ZVSphericalPlayerViewOld::mediaNeedsToBeStitched() { return assetProvider_ && !assetProvider_->assetIsStitched(); }

int64_t ZVSphericalPlayerViewOld::sourceProjection() { return assetProvider_ ? assetProvider_->assetProjection() : 1; }

platform::Value ZVSphericalPlayerViewOld::getEACOverlapScales() {
  const auto video = videoProvider();
  if (!video || !video->eacOverlapScales()) return {};
  return platform::Value(platform::Value::Array(*video->eacOverlapScales()));
}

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
