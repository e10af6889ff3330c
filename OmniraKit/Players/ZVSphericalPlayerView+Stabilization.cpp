// Stabilization sources and the camera switches of the spherical player view. The frame pair
// (in the hand-over slot) is what the renderer gets with the next frame; the current pair is the
// newest value for the current time and outlives stabilization being off, so that switching it
// on shows the steadied view at once.
#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "OmniraKit/Players/ZVPlayerMatrices.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"

using Matrix = ZVSphericalPlayerView::Matrix;
using Time = ZVSphericalPlayerView::Time;

// ---- The two pairs ----

void ZVSphericalPlayerView::setCurrentStabilizationTime(Time time) {
  std::lock_guard lock(frameLoopMutex_);
  currentStabilizationTime_ = time;
}

// Matrix and index change in one block on the queue, so framePair() cannot return a new matrix
// with an old index.
void ZVSphericalPlayerView::setFramePair(const Matrix& matrix, std::optional<int64_t> ersIndex) {
  pixelBufferSerialQueue_->sync([&] {
    frameStabilizationMatrix_ = matrix;
    frameERSStabilizationArrayIndex_ = ersIndex;
  });
}

std::pair<Matrix, std::optional<int64_t>> ZVSphericalPlayerView::framePair() {
  std::pair<Matrix, std::optional<int64_t>> pair;
  pixelBufferSerialQueue_->sync([&] { pair = {frameStabilizationMatrix_, frameERSStabilizationArrayIndex_}; });
  return pair;
}

// Callers raise this flag after setting the frame pair, on the same queue, so that whoever acts on
// it finds the new pair in place.
void ZVSphericalPlayerView::markNewPixelBuffers() {
  pixelBufferSerialQueue_->sync([&] { isNewPixelBuffers_ = true; });
}

// Finds the rotation for the current time and stores it as the current matrix; the frame pair is
// left to the caller. For video the reader also gets an offset: a telemetry offset of 2 s and a
// clip starting at 10 s give 12 s. Without video it is asked for time zero.
void ZVSphericalPlayerView::stabilizationLookUpWithState(uint64_t state) {
  const auto reader = assetProvider_ ? assetProvider_->frameMetadataProvider() : nullptr;
  std::shared_ptr<ZVSphericalTimestampedQuaternion> sample;
  if (reader) {
    if (const auto video = videoProvider()) {
      const Time offset = video->telemetryOffset() + video->clipTimeRange().start;
      sample = reader->getMetadataForTime(currentStabilizationTime(), false, frameRate_, offset,
                                          static_cast<unsigned>(state));
    } else {
      sample = reader->getMetadataForTime(Time::zero(), false, 0, Time::zero(), static_cast<unsigned>(state));
    }
  }
  // With no reader or no sample the identity is stored, which replaces an earlier rotation rather
  // than keeping it.
  const Matrix matrix =
      sample ? ZVSphericalUtilities::rotationMatrixFromQuaternion(sample->quat()) : platform::matrix_identity_float4x4;
  std::lock_guard lock(frameLoopMutex_);
  currentStabilizationMatrix_ = matrix;
}

// ---- Stabilization ----

bool ZVSphericalPlayerView::doesCurrentPlayerSupportStabilizationMode(uint64_t mode) const {
  // Only modes 1 and 2 need data from the asset. Mode 2 needs the parser, mode 1 an older parser
  // with at least one sample; other modes are accepted even with no asset.
  if (mode != 1 && mode != 2) return true;
  if (!assetProvider_) return false;
  if (mode == 2) return assetProvider_->stabilizationParser() != nullptr;
  const auto old = assetProvider_->oldStabilizationParser();
  return old && !old->stabilizationArray().empty();
}

bool ZVSphericalPlayerView::doesCurrentPlayerUseZVMFStabilizationState() const {
  const auto reader = assetProvider_ ? assetProvider_->frameMetadataProvider() : nullptr;
  return reader && reader->hasCoriIoriGrav();
}

void ZVSphericalPlayerView::setStabilizationMode(uint64_t mode) {
  // The exchange stores the mode and returns the old one in a single step, so repeating the mode
  // in force costs no renderer reset.
  if (currentStabilizationMode_.exchange(mode) == mode) return;
  // Read before the mutex is taken. In this code the queue is not entered while frameLoopMutex_ is
  // held, so a block on the queue that needs the mutex cannot deadlock with it; keep that order.
  const auto [frameMatrix, frameIndex] = framePair();
  Matrix current;
  std::optional<int64_t> currentIndex;
  {
    std::lock_guard lock(frameLoopMutex_);
    // An identity matrix or missing index in the slot means that half was switched off, so it must
    // not erase the remembered value. Going from mode 1 with matrix M to 0 saves M and puts
    // identity in the slot; going back to 1 skips that identity and hands over M again.
    if (!(frameMatrix == platform::matrix_identity_float4x4)) currentStabilizationMatrix_ = frameMatrix;
    if (frameIndex) currentERSStabilizationArrayIndex_ = frameIndex;
    current = currentStabilizationMatrix_;
    currentIndex = currentERSStabilizationArrayIndex_;
  }
  // Mode 0 hands over nothing, 1 only the matrix, 2 only the index, and other modes both.
  switch (mode) {
    case 0: setFramePair(platform::matrix_identity_float4x4, std::nullopt); break;
    case 1: setFramePair(current, std::nullopt); break;
    case 2: setFramePair(platform::matrix_identity_float4x4, currentIndex); break;
    default: setFramePair(current, currentIndex); break;
  }
  resetRendererForQualityLevel(qualityLevelInForce());
  markNewPixelBuffers();
}

void ZVSphericalPlayerView::setZVMFStabilizationState(uint64_t state) {
  if (currentZVMFStabilizationState_.exchange(state) == state) return;
  const bool hasReader = assetProvider_ && assetProvider_->frameMetadataProvider();
  // The lookup replaces the current matrix to suit the new state. With neither video nor reader
  // there is nothing to look up, so the identity is set directly.
  if (videoProvider() || hasReader) {
    stabilizationLookUpWithState(state);
  } else {
    std::lock_guard lock(frameLoopMutex_);
    currentStabilizationMatrix_ = platform::matrix_identity_float4x4;
  }
  Matrix current;
  {
    std::lock_guard lock(frameLoopMutex_);
    // The remembered index is dropped along with the one in the slot, otherwise a later switch to
    // mode 2 would bring back a stale one.
    currentERSStabilizationArrayIndex_.reset();
    current = currentStabilizationMatrix_;
  }
  // State 0 shows the unsteadied view, while the looked-up matrix remains as the current one.
  setFramePair(state != 0 ? current : platform::matrix_identity_float4x4, std::nullopt);
  if (const auto keyframing = keyframingPlayer()) keyframing->setZVMFStabilizationState(state);
  resetRendererForQualityLevel(qualityLevelInForce());
  markNewPixelBuffers();
}

// Assigns mode and state directly instead of using the two setters, so the work is done even when
// the values are unchanged, and the renderer is not reset.
void ZVSphericalPlayerView::enableStabilizationControls(bool on) {
  if (doesCurrentPlayerUseZVMFStabilizationState()) {
    // Telemetry media keep their mode: only how much of the telemetry applies changes.
    currentZVMFStabilizationState_ = on ? 4 : 1;
    stabilizationLookUpWithState(currentZVMFStabilizationState_);
    // Locked only after the lookup, which takes the same mutex itself; locking earlier would lock
    // it twice on one thread.
    std::lock_guard lock(frameLoopMutex_);
    currentERSStabilizationArrayIndex_.reset();
  } else {
    currentStabilizationMode_ = on ? 2 : 0;
    currentZVMFStabilizationState_ = on ? 4 : 0;
    // Switching off overwrites the slot further down, so its last values are saved first for the
    // next switch on.
    const auto [frameMatrix, frameIndex] = framePair();
    std::lock_guard lock(frameLoopMutex_);
    if (!(frameMatrix == platform::matrix_identity_float4x4)) currentStabilizationMatrix_ = frameMatrix;
    if (frameIndex) currentERSStabilizationArrayIndex_ = frameIndex;
  }
  if (on) {
    setFramePair(currentStabilizationMatrix(), currentERSStabilizationArrayIndex());
  } else {
    setFramePair(platform::matrix_identity_float4x4, std::nullopt);
  }
  if (const auto keyframing = keyframingPlayer()) keyframing->setZVMFStabilizationState(currentZVMFStabilizationState_);
  markNewPixelBuffers();
}

// ---- Camera controls ----

void ZVSphericalPlayerView::enableMotionControls(bool on) {
  if (!tarvikCamera_) return;
  if (on)
    tarvikCamera_->resumeMotion();
  else
    tarvikCamera_->pauseMotion();
}

bool ZVSphericalPlayerView::isMotionControlsEnabled() const { return tarvikCamera_ && !tarvikCamera_->isPaused(); }

void ZVSphericalPlayerView::enableOrientationChangeControls(bool on) {
  if (!tarvikCamera_) return;
  tarvikCamera_->enableOrientationTouchMode(on);
  // The current options are copied and one key changed, because setOptions receives the whole
  // dictionary and the other entries must be kept.
  platform::Dictionary options = options_.dictionaryPtr() ? *options_.dictionaryPtr() : platform::Dictionary{};
  options[kZVOrientationChangeModeKey] = platform::Value(on);
  setOptions(platform::Value(std::move(options)));
}

bool ZVSphericalPlayerView::orientationChangeControlsEnabled() const {
  return tarvikCamera_ && tarvikCamera_->orientationChangeTouchModeEnabled();
}

void ZVSphericalPlayerView::startLittlePlanetAnimation() {
  // Runs once per view as far as this method goes. A call before the camera is ready or the first
  // frame has arrived is dropped, not queued, and leaves the flag unset so that a later call can
  // still start it.
  if (!tarvikCamera_ || !tarvikCamera_->isReady() || !wasGivenInitialFrame_ || littlePlanetStarted_) return;
  tarvikCamera_->startLittlePlanetAnimation();
  littlePlanetStarted_ = true;
}

void ZVSphericalPlayerView::recenter() {
  if (tarvikCamera_) tarvikCamera_->reset();
}

void ZVSphericalPlayerView::recenterHorizon() {
  if (tarvikCamera_) tarvikCamera_->resetHorizon();
}

// Without a camera the handler is not called, so callers must not depend on it to continue.
void ZVSphericalPlayerView::reorientPlayerWithDuration(double seconds, std::function<void()> completionHandler) {
  if (tarvikCamera_) tarvikCamera_->reorientCameraWithDuration(seconds, std::move(completionHandler));
}

void ZVSphericalPlayerView::setInitialRotation(const platform::GLKMatrix4& rotation) {
  {
    std::lock_guard lock(frameLoopMutex_);
    // An unchanged rotation returns here, so the camera is not given the same start again.
    if (ZVPlayerMatrices::toGLK(initialRotation_) == rotation) return;
    initialRotation_ = ZVPlayerMatrices::fromGLK(rotation);
  }
  // Called after the lock is released, so the camera may read initialRotation(), which takes the
  // same mutex.
  if (tarvikCamera_) tarvikCamera_->setNewInitialRotation(rotation);
}

platform::GLKMatrix4 ZVSphericalPlayerView::initialRotation() const {
  std::lock_guard lock(frameLoopMutex_);
  return ZVPlayerMatrices::toGLK(initialRotation_);
}
