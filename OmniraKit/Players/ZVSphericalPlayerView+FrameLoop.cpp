// The spherical player view's frame loop, one tick per display refresh: pull the newest frames of
// every track (only whole sets for one item time), attach their stabilization data, hand them to
// the renderer through the slot, follow a director track's camera path, and ask for one punch
// render from the virtual camera, the path or the keyframes (optionally motion-blurred).
#include <cmath>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/DirectorTrack/ZVSphericalTimestampedQuaternion.h"
#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Players/ZVPlayerFrameSideData.h"
#include "OmniraKit/Players/ZVPlayerMatrices.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"
#include "platform/foundation/SystemLog.h"

using platform::media::DisplayTimeStamp;
using Time = ZVSphericalPlayerView::Time;
using Matrix = ZVSphericalPlayerView::Matrix;

// ---- The tick ----

void ZVSphericalPlayerView::displayLinkCallback(const DisplayTimeStamp& timeStamp) {
  // One tick runs in a fixed order: camera matrix, new frame, director path, then a single punch.
  // The punch comes last so that it draws with the frame and path position this tick has just
  // stored.
  const auto camera = tarvikCamera_;
  if (camera && !camera->isReady()) return;
  // An inactive view keeps ticking until its first frame is drawn, so that it does not stay blank.
  if (!active_ && drawnFirstFrame_) return;
  if (camera) camera->updateMVMatrix();
  if (singleFrame_) {
    processImages();
    // The photo clock stands in for a sample time here, with no clip start to add.
    if (framoraMotionMap_ && photoMotionTimebase_)
      updateFramoraFOVAndRotationForTime(getTimeForDisplayFromTimebase(photoMotionTimebase_), Time::zero(),
                                         *framoraMotionMap_);
  } else if (videoProvider()) {
    processFrameAtTimeInterval(timeStamp);
  }
  const auto keyframing = keyframingPlayer();
  if (keyframeModeEnabled_ && keyframing) {
    // Decides whether the path or the user steers. Paused, with no scrubbing inside a section and
    // neither flag set, this is false and the camera stays where the user left it.
    const bool reorient = isPlaying_ || keyframing->rate() > 0 || (touchingScrubber_ && keyframing->insideSection()) ||
                          keyframeUpdate_ || keyframingFirstPunch_;
    keyframeRenderAtTime(keyframing->currentTime(), reorient);
  } else {
    render();
  }
}

// ---- Frame pulls ----

Time ZVSphericalPlayerView::processFrameAtTimeInterval(const DisplayTimeStamp& timeStamp) {
  // Two times are kept apart: the path follows the sample time of the frame pulled, while the
  // caller gets the time the pull reports as read.
  Time read = Time::invalid();
  Time sample = Time::invalid();
  // A pair is used only when both of its outputs exist, and pairs are tried before the single
  // output.
  if (videoOutputFront() && videoOutputBack())
    sample = processFisheyeFrameAtTimeInterval(timeStamp, &read);
  else if (videoOutputTop() && videoOutputBottom())
    sample = processDualTrackEACFrameAtTimeInterval(timeStamp, &read);
  else if (videoOutputSingle())
    sample = processSingleOutputFrameAtTimeInterval(timeStamp, &read);
  // An invalid sample means that no new frame came, so the path position stays with the frame
  // still shown.
  if (framoraMotionMap_ && sample.isValid()) {
    const auto video = videoProvider();
    // The path is looked up at sample time plus clip start: a sample at 2 s in a clip that starts
    // at 10 s reads the path at 12 s.
    updateFramoraFOVAndRotationForTime(sample, video ? video->clipTimeRange().start : Time::zero(),
                                       *framoraMotionMap_);
  }
  return read;
}

// Shared by the three layouts: pulls one whole set, reads its side data at the set's sample time,
// routes that by the stabilization mode and hands everything over together. The order of the slots
// matters, because the first one selects the layout.
Time ZVSphericalPlayerView::pullPlayerFrame(std::initializer_list<PlayerSlot> slots, const DisplayTimeStamp& timeStamp,
                                            Time* timeRead) {
  ZVPlayerFramePull::Outputs outputs;
  // Outputs are collected in slot order, so the index the pull reports leads back to its slot.
  for (const PlayerSlot slot : slots) outputs.push_back(players_[slot].output.load());
  const std::vector<PlayerSlot> order(slots);
  auto frame = framePull_.pull(outputs, timeStamp, timeRead, [&](size_t index) {
    // An output that never delivered is replaced by a new one on the same item.
    const PlayerSlot slot = order[index];
    const PlayerPtr& player = players_[slot].player;
    const auto item = player ? player->currentItem() : nullptr;
    // The old output leaves the item before a new one is set up, so the item does not go on
    // serving both. With no current item the slot is just left empty.
    if (item) item->removeOutput(outputs[index]);
    players_[slot].output.store(nullptr);
    if (item) setupVideoOutputForPlayerItem(item);
  });
  // Nothing has been handed over at this point, so the previous frame and its side data stay in
  // use.
  if (!frame) return Time::invalid();

  const Time t = frame->sampleTime;
  // Any first slot other than front or single is taken as the top of a top/bottom pair.
  const auto layout = order.front() == kFront    ? ZVPlayerFrameSideData::SourceLayout::FrontBack
                      : order.front() == kSingle ? ZVPlayerFrameSideData::SourceLayout::Single
                                                 : ZVPlayerFrameSideData::SourceLayout::TopBottom;
  const ZVPlayerFrameSideData::Data data = ZVPlayerFrameSideData::read(
      ZVPlayerFrameSideData::sourcesFor(videoProvider().get(), layout, frameRate_,
                                        static_cast<unsigned>(currentZVMFStabilizationState_)),
      t);
  const ZVPlayerFrameSideData::Routed routed = ZVPlayerFrameSideData::route(data, currentStabilizationMode_);
  {
    // The fields change under one lock, so an accessor cannot read one in the middle of a write.
    // The lock ends before the hand-over below.
    std::lock_guard lock(frameLoopMutex_);
    if (data.readZVMF) currentStabilizationTime_ = t;
    if (routed.currentMatrix) currentStabilizationMatrix_ = *routed.currentMatrix;
    // The row needs a flag of its own, because an empty row is also a value to store; testing the
    // optional alone could not tell "clear it" from "leave it".
    if (routed.setsCurrentERSRow) currentERSStabilizationArrayIndex_ = routed.currentERSRow;
  }
  // Buffers, rotations, rows and time travel in one call, so that the renderer does not pair a
  // picture with another frame's rotation.
  setCurrentPixelBuffers(std::move(frame->buffers), routed.frameMatrix, routed.frameERSRow, data.warpRow, data.nadirRow,
                         data.ioriMatrix, t, data.metadata);
  return t;
}

Time ZVSphericalPlayerView::processFisheyeFrameAtTimeInterval(const DisplayTimeStamp& timeStamp, Time* timeRead) {
  return pullPlayerFrame({kFront, kBack}, timeStamp, timeRead);
}

Time ZVSphericalPlayerView::processDualTrackEACFrameAtTimeInterval(const DisplayTimeStamp& timeStamp, Time* timeRead) {
  return pullPlayerFrame({kTop, kBottom}, timeStamp, timeRead);
}

Time ZVSphericalPlayerView::processSingleOutputFrameAtTimeInterval(const DisplayTimeStamp& timeStamp, Time* timeRead) {
  return pullPlayerFrame({kSingle}, timeStamp, timeRead);
}

void ZVSphericalPlayerView::processImages() {
  bool delivered = false;
  // Asked on the buffer queue on every tick. Once buffers are there a photo is not decoded again;
  // an attempt that yields none is repeated on the next tick.
  pixelBufferSerialQueue_->sync([&] { delivered = pixelBuffers_ != nullptr; });
  if (delivered) return;
  const auto photo = std::dynamic_pointer_cast<ZVSphericalPhotoAssetProvider>(assetProvider_);
  if (!photo) return;
  const platform::Dictionary frame = ZVSphericalUtilities::frameDataFromPhotoAssetProvider(*photo);
  auto buffers = ZVPlayerFramePull::pixelBuffersOf(frame.find(kZVPixelBufferArrayKey));
  if (!buffers) return;
  std::shared_ptr<ZVSphericalFrameMetadata> metadata;
  if (const platform::Value* value = frame.find(kZVSphericalFrameMetadataKey))
    metadata = std::const_pointer_cast<ZVSphericalFrameMetadata>(value->objectAs<ZVSphericalFrameMetadata>());
  // Both rotations start as the identity, which stays for a photo without a metadata provider; the
  // stabilization also keeps it when no sample is found.
  Matrix stabilization = ZVPlayerMatrices::identity(), iori = ZVPlayerMatrices::identity();
  if (const auto metadataProvider = photo->frameMetadataProvider()) {
    // A photo has a single moment, so both lookups use time zero and no offset.
    if (const auto m = metadataProvider->getMetadataForTime(Time::zero(), false, 0, Time::zero(),
                                                            static_cast<unsigned>(currentZVMFStabilizationState_)))
      stabilization = ZVSphericalUtilities::rotationMatrixFromQuaternion(m->quat());
    iori = ZVSphericalUtilities::rotationMatrixFromQuaternion(
        metadataProvider->getIORIQuatForTime(Time::zero(), false, 0, Time::zero()));
  }
  // The three empty optionals are the rolling-shutter, warp and nadir rows, which a photo does not
  // get here.
  setCurrentPixelBuffers(std::move(buffers), stabilization, std::nullopt, std::nullopt, std::nullopt, iori,
                         Time::zero(), std::move(metadata));
}

// ---- Director track and the photo clock ----

void ZVSphericalPlayerView::updateFramoraFOVAndRotationForTime(Time time, Time offsetTime, const MotionMap& motionMap) {
  const ZVFramoraRotationAndFOV r =
      ZVSphericalUtilities::framoraRotationAndFOVForTime(time + offsetTime, motionMap, true, true);
  // The last good rotation and field of view stay in place, so a gap in the path holds the view
  // still.
  if (!r.valid) {
    platform::SystemLog::write("OmniraKit", "ZVSphericalPlayerView", platform::LogType::Error,
                               "Invalid FramoraData from ZVSphericalUtilities");
    return;
  }
  std::lock_guard lock(frameLoopMutex_);
  // The initial rotation is the right-hand factor and so applies first, before the path's
  // rotation; swapping the two would turn the view about different axes.
  framoraCameraRotation_ = ZVPlayerMatrices::multiply(r.rotation, initialRotation_);
  framoraFov_ = r.fieldOfView;
}

// Also ends playback of a photo's path. The time returned is the one read, so it can lie at or
// past the end of the path.
Time ZVSphericalPlayerView::getTimeForDisplayFromTimebase(const platform::media::TimebasePtr& timebase) {
  if (!timebase) return Time::zero();
  const Time t = getCurrentPhotoMotionTimebaseTime(timebase);
  // Setting the rate to 0 makes this test fail on later ticks, so the delegate hears of the end
  // once per run, after the clock has stopped.
  if (timebase->rate() > 0 && framoraMotionMap_ && t >= framoraMotionMap_->timeRange().duration) {
    timebase->setRate(0);
    if (const auto delegate = playerDelegate_.lock()) {
      delegate->rateChanged(0.0f);
      delegate->playerItemDidReachEnd();
    }
  }
  return t;
}

// ---- Rendering ----

void ZVSphericalPlayerView::render() {
  const auto camera = tarvikCamera_;
  // Without a virtual camera the director path supplies the view.
  if (!camera) {
    float fov;
    Matrix rotation;
    {
      // Both values are copied under one lock so that they belong to the same path step. The lock
      // is released before rendering, which may take it again through keyframingAspectRatio().
      std::lock_guard lock(frameLoopMutex_);
      fov = framoraFov_;
      rotation = framoraCameraRotation_;
    }
    renderInternalWithFov(fov, rotation);
    return;
  }
  Matrix rotation = ZVPlayerMatrices::fromGLK(camera->modelViewInverseMatrix());
  // The turn belongs to keyframe mode; outside it the camera's rotation goes out unchanged, even
  // for a vertical aspect.
  if (keyframeModeEnabled_ && keyframingAspectRatio().vertical) rotation = ZVPlayerMatrices::portraitTurn(rotation);
  renderInternalWithFov(camera->fov(), rotation);
}

// Draws the path's position at the given time, or the camera's own view when it should not be
// moved. Without a position it returns before either flag is consumed, so a pending turn waits for
// a later tick.
void ZVSphericalPlayerView::keyframeRenderAtTime(Time time, bool reorientToKeyframeData) {
  const auto keyframing = keyframingPlayer();
  if (!keyframing) return;
  const auto k = keyframing->keyframeAnimationPositionForTime(time);
  if (!k) return;
  bool allow = true;
  // The first punch is used up here whatever follows. It may move the camera only if the view is
  // set to reset on it; later punches are not held back.
  if (keyframingFirstPunch_.exchange(false)) allow = doesKeyframingFirstPunchReset_;
  keyframeUpdate_ = false;
  const bool reorient = reorientToKeyframeData && allow;
  const auto camera = tarvikCamera_;
  if (reorient && camera) {
    // The camera is moved along with the path, so that once the path stops steering, render()
    // carries on from this view without a jump.
    camera->updateStateWithKeyframeRotation(k->cameraRotation());
    camera->setFov(k->fov());
  }
  // Quality 0 switches blur off even for a keyframe that asks for it.
  if (k->motionBlurEnabled() && motionBlurQuality_ != 0) {
    motionBlurKeyframeRenderAtTime(time, *k, reorient);
  } else if (reorient) {
    Matrix rotation = ZVPlayerMatrices::fromGLK(k->cameraRotation());
    // Only the rotation drawn gets the portrait turn; the camera above received the unturned one,
    // which render() turns itself.
    if (keyframingAspectRatio().vertical) rotation = ZVPlayerMatrices::portraitTurn(rotation);
    renderInternalWithFov(k->fov(), rotation);
  } else {
    render();
  }
}

// Draws one punch from several camera positions around the given time. The keyframing player
// computes the samples; this method chooses their number, supplies the main view and turns them
// for portrait.
void ZVSphericalPlayerView::motionBlurKeyframeRenderAtTime(Time time, const RenderKeyframe& mainRenderKeyframe,
                                                           bool reorientToKeyframeData) {
  const auto keyframing = keyframingPlayer();
  if (!keyframing) return;
  platform::GLKMatrix4 mainRotation = platform::GLKMatrix4Identity;
  float mainFov = 0;
  const auto camera = tarvikCamera_;
  // When the camera is not to follow the path, its own view is the main one, with the keyframe's
  // as a fallback. Otherwise the identity and 0 go along with a true reorient argument.
  if (!reorientToKeyframeData) {
    mainRotation = camera ? camera->modelViewInverseMatrix() : mainRenderKeyframe.cameraRotation();
    mainFov = camera ? camera->fov() : mainRenderKeyframe.fov();
  }
  // Quality 2 asks for 33 samples and any other value for 21; 0 does not get here from
  // keyframeRenderAtTime.
  const int desired = motionBlurQuality_ == 2 ? 33 : 21;
  int produced = 0;
  const std::vector<MotionBlurSample> samples = keyframing->motionBlurKeyframeRenderAtTime(
      time, frameRate_, mainRenderKeyframe, desired, &produced, reorientToKeyframeData, mainFov, mainRotation);
  // Without samples this tick requests no punch.
  if (samples.empty() || produced <= 0) return;
  // Every sample is turned for a portrait view as the single view is: the keyframing player turns
  // them for its own aspect; a portrait view whose player is not set upright turns them here.
  const bool turnHere = keyframingAspectRatio().vertical && !keyframing->keyframingAspectRatio().vertical;
  std::vector<ZVRendererMotionSample> motion;
  motion.reserve(samples.size());
  for (const MotionBlurSample& sample : samples) {
    Matrix rotation = ZVPlayerMatrices::fromGLK(sample.cameraRotation);
    if (turnHere) rotation = ZVPlayerMatrices::portraitTurn(rotation);
    motion.push_back({rotation, sample.fov});
  }
  // Loaded once into a local, so the null test and the call below see the same renderer even if
  // the member is replaced meanwhile.
  const auto renderer = renderer_.load();
  if (!rendererPunch_) rendererPunch_ = std::make_unique<ZVRendererPunch>();
  rendererPunch_->setMotion(motion, produced, keyframingAspectRatio().aspectRatio);
  if (renderer) renderer->renderWithPunchState(rendererPunch_.get());
}

// The common end of the unblurred paths: it stores the view in the punch state and asks the
// renderer for one punch.
void ZVSphericalPlayerView::renderInternalWithFov(double fov, const Matrix& cameraRotationMatrix) {
  // Keyframe mode uses its own aspect. Otherwise the director track's counts unless it is 0, which
  // means unset, and then the device's.
  const uint64_t aspect = keyframeModeEnabled_ ? keyframingAspectRatio().aspectRatio
                                               : (framoraAspectRatio_ != 0 ? framoraAspectRatio_ : deviceAspectRatio_);
  // The punch state is made on first use and then shared with the motion-blurred path, so each
  // punch sets its view again before rendering.
  if (!rendererPunch_) rendererPunch_ = std::make_unique<ZVRendererPunch>();
  rendererPunch_->setFOV(static_cast<float>(fov), cameraRotationMatrix, aspect);
  if (const auto renderer = renderer_.load()) renderer->renderWithPunchState(rendererPunch_.get());
}

// ---- Accessors of the loop's state ----

Matrix ZVSphericalPlayerView::currentStabilizationMatrix() const {
  // Returns a copy made under the lock, since a matrix cannot be read in one step while the frame
  // loop writes it.
  std::lock_guard lock(frameLoopMutex_);
  return currentStabilizationMatrix_;
}

std::optional<int64_t> ZVSphericalPlayerView::currentERSStabilizationArrayIndex() const {
  // An empty result means that no row is stored.
  std::lock_guard lock(frameLoopMutex_);
  return currentERSStabilizationArrayIndex_;
}

Time ZVSphericalPlayerView::currentStabilizationTime() const {
  // The sample time of the last pulled frame for which the telemetry was asked; other frames leave
  // it unchanged.
  std::lock_guard lock(frameLoopMutex_);
  return currentStabilizationTime_;
}

float ZVSphericalPlayerView::framoraFov() const {
  // Locked separately from framoraCameraRotation(), so two calls may return values of different
  // path steps; render() takes both under one lock.
  std::lock_guard lock(frameLoopMutex_);
  return framoraFov_;
}

Matrix ZVSphericalPlayerView::framoraCameraRotation() const {
  std::lock_guard lock(frameLoopMutex_);
  return framoraCameraRotation_;
}

KeyframingAspectRatio ZVSphericalPlayerView::keyframingAspectRatio() const {
  // Takes the loop's lock, so it must not be called while that lock is held.
  std::lock_guard lock(frameLoopMutex_);
  return keyframingAspectRatio_;
}

void ZVSphericalPlayerView::setKeyframingAspectRatioValue(KeyframingAspectRatio aspect) {
  // Aspect code and orientation change together, so a reader does not see the new code with the
  // old orientation.
  std::lock_guard lock(frameLoopMutex_);
  keyframingAspectRatio_ = aspect;
}
