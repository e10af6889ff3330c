/*
 * Holds the whole state of one player view, shared by groups of methods for set-up, rendering,
 * playback, the frame loop, camera control, keyframing and recording. State crossing threads is
 * kept in one of four ways: the slot fields on pixelBufferSerialQueue_, the camera state under
 * frameLoopMutex_, the recorded segments on their own queue, and single flags or pointers as
 * atomics. A new field has to join one of these or stay on one thread. Calls have an order too: a
 * factory must come first, and the renderer, camera and players may be null until set-up finishes
 * and again after clean().
 */
#pragma once
// A view that plays 360° media, a movie, a still or a live preview, through the spherical
// renderer into a render-surface layer inside the view. Without a director track the user looks
// around through the view's own virtual camera; with one the recorded path sets the view and the
// output takes the path's aspect ratio. The view is its renderer's frame source: the frame loop
// and the live feed deposit one frame bundle at a time in the hand-over slot, the renderer takes
// it on its own schedule.
//
// Threads: client calls, layout and clean() on the main thread; the asset set-up completion on
// the provider's thread; the display-link tick on its own thread; live batches on the feeding
// thread; the renderer's reads on its threads. The hand-over slot is guarded by the serial queue
// "com.pixelBuffer.serialQueue", entered synchronously only and never from inside itself.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "OmniraKit/AssetProviders/Live/ZVSphericalLTPAssetProviderDelegate.h"
#include "OmniraKit/AssetProviders/ZVSphericalAssetProviderProtocol.h"
#include "OmniraKit/Keyframing/CocoaKeyframe.h"
#include "OmniraKit/Keyframing/CocoaKeyframingModificationResult.h"
#include "OmniraKit/Keyframing/CocoaKeyframingState.h"
#include "OmniraKit/Keyframing/CocoaMoment.h"
#include "OmniraKit/Keyframing/KeyframingAspectRatio.h"
#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "OmniraKit/Keyframing/PlayerSourceDelegate.h"
#include "OmniraKit/Players/TarvikEyesCamera.h"
#include "OmniraKit/Players/TarvikEyesCameraDelegate.h"
#include "OmniraKit/Players/ZVPlayerChaseSeek.h"
#include "OmniraKit/Players/ZVPlayerEndTrigger.h"
#include "OmniraKit/Players/ZVPlayerFramePull.h"
#include "OmniraKit/Players/ZVPlayerPairReadiness.h"
#include "OmniraKit/Players/ZVRotationGestureTracker.h"
#include "OmniraKit/Players/ZVSphericalPlayerFramoraDelegate.h"
#include "OmniraKit/Players/ZVSphericalPlayerViewDelegate.h"
#include "OmniraKit/Renderer/ZVPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVRenderer.h"
#include "OmniraKit/Renderer/ZVRendererMetalLayer.h"
#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/GLKMath.h"
#include "platform/gpu/Device.h"
#include "platform/dispatch/DispatchTimer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/DisplayLink.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/TimeRange.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/MouseEvent.h"
#include "platform/ui/View.h"

class KeyframingPlayer;
// Used below only through pointers and references, so a forward declaration is enough and the
// headers need not be included here.
class MotionMap;
class MotionSegment;
namespace platform::media {
class Player;
}

// Has to be owned by a shared pointer, because callbacks are built from weak references to the
// view. The bases are the faces it shows to others: the renderer pulls frames through
// ZVPixelBufferProvider, and a live provider pushes batches through
// ZVSphericalLTPAssetProviderDelegate.
class ZVSphericalPlayerView : public platform::View,
                              public ZVSphericalLTPAssetProviderDelegate,
                              public ZVPixelBufferProvider,
                              public PlayerSourceDelegate,
                              public TarvikEyesCameraDelegate {
 public:
  using Provider = std::shared_ptr<ZVSphericalAssetProviderProtocol>;
  using Time = platform::media::Time;
  using PixelBuffers = std::vector<platform::media::PixelBufferPtr>;
  using Matrix = platform::simd_float4x4;

  // Failed is not final: clean() leads back to NotReady, from where another provider can reach
  // Ready.
  enum Status : int64_t { NotReady = 0, Ready = 1, Failed = 2 };
  // A marker, not a level. Test for equality before comparing levels, since 6 would otherwise rank
  // above real ones such as 2 or 3.
  static constexpr uint64_t kQualityNotChosen = 6;

  // How a movie's tracks are played: which assets of the provider, how many players, which
  // output pixel format (none: the decoder's own).
  enum class TrackLayout { Single, DualEAC, DualFisheye };
  // Names the provider's assets by role, so the plan can be worked out before any asset or player
  // exists.
  enum class TrackAsset { Stitched, Front, Back, Top, Bottom };
  // One player is made per entry of assets, so a Single plan lists one asset and the two dual
  // plans list two.
  struct TrackPlan {
    TrackLayout layout;
    std::vector<TrackAsset> assets;  // the master player's first
    std::optional<uint32_t> pixelFormat;
  };
  // Depends on its two arguments alone, so a layout can be worked out and checked without a view
  // or a provider.
  static TrackPlan trackPlanFor(int numberOfBuffers, int64_t assetProjection);

  // A device of none means the system default device. The initial frame, when given, is kept
  // until the renderer is made.
  static std::shared_ptr<ZVSphericalPlayerView> initWithSphericalAssetProvider(
      Provider provider, std::weak_ptr<ZVSphericalPlayerViewDelegate> playerDelegate = {},
      platform::media::PixelBufferPtr initialFrame = nullptr, platform::Value options = {},
      platform::gpu::DevicePtr device = nullptr);
  // An empty view that waits for changeAssetProvider().
  static std::shared_ptr<ZVSphericalPlayerView> initWithCoder();
  ~ZVSphericalPlayerView() override;

  // Set-up, status, life cycle.
  void commonInit();
  // Returns without waiting for a result; success or failure of the asset set-up shows up in the
  // status. The free camera or the motion map, however, is in place when it returns.
  void mainSetup();
  int64_t status() const { return currentStatus_; }
  // Tells the delegate on the calling thread, and only when the value differs from the current
  // one.
  void updateStatus(int64_t status);
  // The form for callers on any thread. It blocks until the main thread has done the work, so do
  // not call it while holding something the main thread waits for.
  void cleanUp();
  // Must run on the main thread. It may be repeated, as when the destructor follows an earlier
  // cleanUp(), and therefore tests or resets what it tears down.
  void clean();
  void reactivate();
  // Handing in the provider already in use is ignored; any other one, null included, tears down
  // the present set-up first. With null the view becomes an empty one.
  void changeAssetProvider(Provider provider);

  // Renderer and quality.
  uint64_t defaultPlaybackQualityLevel() const;
  // The upper bound for a choice by the client, which can lie above the default: an unstitched
  // movie with a highest level of 5 starts at 2 or 0 instead.
  uint64_t highestQualityPlaybackAvailable() const;
  void setupRendererWithQualityLevel(uint64_t level);
  // Changes the rendering level without touching the client's choice, which is what lets a
  // temporary lowering be undone later.
  void resetRendererForQualityLevel(uint64_t level);
  void setQualityLevel(uint64_t level);
  // The level asked for, as against the one in use below: with 2 chosen and the framora switch on,
  // an unstitched movie reports 2 here and 0 from currentRenderingQualityLevel().
  uint64_t currentQualityLevelSelected() const { return playBackQualityLevel_; }
  uint64_t currentRenderingQualityLevel() const { return currentRenderingQualityLevel_; }
  platform::Size currentWorkingTextureSize() const { return workingTextureSize_; }
  platform::Size currentPunchTextureSize() const { return punchTextureSize_; }
  void readyForPixelBuffers();
  void rendererFailed(const platform::ErrorPtr& error) override;
  std::shared_ptr<ZVRendererDrawable> currentDrawable();
  void setOptions(platform::Value options);
  const platform::Value& options() const { return options_; }
  // Code 0 means no ratio of its own. The sizes are recomputed only if the renderer changes level
  // as a result; otherwise the new code is read at the next layout or renderer set-up.
  void setFramoraAspectRatio(uint64_t code);
  uint64_t currentFramoraAspectRatio() const { return framoraAspectRatio_; }
  void framoraModeRenderSwitch(bool on);
  void prepareFramora() {}
  void enableOutputProjection(uint64_t projection);
  uint64_t currentOutputProjection() const { return outputProjection_; }
  void changeGeoCalMode(uint64_t mode);

  // Layout.
  void layout() override;
  // The two resize hooks share the pass used by layout() but leave out View::layout(), so the
  // render layer follows the new size without a full layout of the base class.
  void resizeSubviewsWithOldSize(platform::Size) { layoutBody(); }
  void resizeWithOldSuperviewSize(platform::Size) { layoutBody(); }
  void layoutBody();
  void updateMetalLayerForFrame(platform::Rect frame);
  // Touches no view state; a ratio code it does not know is fitted as 16:9.
  static platform::Rect displayFrameSizeFromTotalFrame(platform::Rect frame, uint64_t aspectRatio, bool isVertical);
  void updateMaskForCurrentAspectRatio() {}

  // Display link.
  void setupDisplayLink();
  void startMacDisplayLink();
  void stopMacDisplayLink();
  void displayLinkCallback(const platform::media::DisplayTimeStamp& timeStamp);
  void render();

  // The hand-over slot.
  void setCurrentPixelBuffers(std::shared_ptr<PixelBuffers> buffers, const Matrix& frameStabilizationMatrix,
                              std::optional<int64_t> frameERSStabilizationArrayIndex,
                              std::optional<int64_t> warpFileFrameIndex, std::optional<int64_t> nadirFileFrameIndex,
                              const Matrix& frameIORIMatrix, Time sampleTime,
                              std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata);
  // These three overrides are the renderer's side of the slot: it asks whether a frame is new,
  // takes it with getCurrentFrameData(), or clears it. A take lowers the flag, so each deposit is
  // normally drawn once.
  bool hasNewPixelBuffer() override;
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override;
  void clearCurrentPixelBuffer() override;
  // Counts as a take and lowers the new-frame flag, so a client calling this can keep the renderer
  // from seeing that frame as new.
  std::shared_ptr<PixelBuffers> getCurrentPixelBuffer();
  Matrix getCurrentFrameStabilizationMatrix();
  Matrix getCurrentFrameIORIMatrix();
  std::optional<int64_t> getCurrentFrameERSStabilizationArrayIndex();
  std::shared_ptr<ZVSphericalFrameMetadata> getCurrentFrameMetadata();
  std::optional<int64_t> nadirFileFrameIndex();
  // Invalid until a frame with a time has been deposited, and again after a live frame, which
  // carries none.
  Time sampleTime();

  // What the renderer set-up asks of the frame source.
  int32_t expectedNumberOfPixelBuffers();
  bool mediaNeedsToBeStitched() const;
  int64_t sourceProjection() const;
  platform::Value getEACOverlapScales() const;
  std::shared_ptr<ZVERSStabilizationParser> getERSStabilizationParser() const;
  // Null unless the provider is a movie with a warp file, as with the nadir file below; a caller
  // has to test the result.
  std::shared_ptr<ZVWarpSerializer> getWarpSerializer() override;
  std::shared_ptr<ZVNadirSerializer> getNadirSerializer() override;

  // Live preview and nadir.
  void sampleBuffersUpdated(const std::vector<platform::media::SampleBufferPtr>& sampleBuffers) override;
  std::optional<platform::Dictionary> nextSampleBufferFrameData(
      const std::vector<platform::media::SampleBufferPtr>& sampleBuffers);
  bool enableNadir(bool on);
  void updateNadirFrameIndex();

  // Accessors.
  const Provider& assetProvider() const { return assetProvider_; }
  // Locks the weak reference, so the result is null once the delegate has gone and keeps it alive
  // while the caller holds it.
  std::shared_ptr<ZVSphericalPlayerViewDelegate> playerDelegate() const { return playerDelegate_.lock(); }
  void setPlayerDelegate(std::weak_ptr<ZVSphericalPlayerViewDelegate> d) { playerDelegate_ = std::move(d); }
  const platform::ErrorPtr& error() const { return error_; }
  const platform::ErrorPtr& rendererFailedError() const { return rendererFailedError_; }
  // The returned pointer keeps that renderer alive even if clean() drops the view's own reference
  // in the meantime.
  std::shared_ptr<ZVRenderer> renderer() const { return renderer_.load(); }
  const std::shared_ptr<ZVRendererMetalLayer>& metalLayer() const { return metalLayer_; }
  // Null while a director track leads the view and after clean(). mainSetup() may put a new camera
  // in its place, so ask again rather than keeping the reference.
  const std::shared_ptr<TarvikEyesCamera>& camera() const { return tarvikCamera_; }
  const std::shared_ptr<MotionMap>& framoraMotionMap() const { return framoraMotionMap_; }
  const platform::media::DisplayLinkPtr& macDisplayLink() const { return macDisplayLink_; }
  const platform::DispatchQueuePtr& pixelBufferSerialQueue() const { return pixelBufferSerialQueue_; }
  // Null once the renderer has been set up; use wasGivenInitialFrame() to learn whether the view
  // was opened with one.
  const platform::media::PixelBufferPtr& initialFrame() const { return initialFrame_; }
  bool wasGivenInitialFrame() const { return wasGivenInitialFrame_; }
  bool singleFrame() const { return singleFrame_; }
  bool cleanedUp() const { return cleanedUp_; }
  bool readyToGrabPixelBuffers() const { return readyToGrabPixelBuffers_; }
  bool framoraIsPortrait() const { return framoraIsPortrait_; }
  uint64_t deviceAspectRatio() const { return deviceAspectRatio_; }
  // Stores the code without redrawing: the next renderer set-up reads it, and mainSetup() replaces
  // it with the device's own ratio.
  void setDeviceAspectRatio(uint64_t code) { deviceAspectRatio_ = code; }
  bool keyframeModeEnabled() const { return keyframeModeEnabled_; }
  float frameRate() const { return frameRate_; }
  float isogDelay() const { return isogDelay_; }

  // Media players, playback, status and timing
  using PlayerPtr = platform::media::PlayerPtr;
  using OutputPtr = std::shared_ptr<platform::media::PlayerItemVideoOutput>;
  using TimeObserver = platform::media::Player::TimeObserver;
  static constexpr uint64_t kNoEasing = 4;
  void setupPlayers();
  void createPlayers();
  void setupVideoOutputForPlayerItem(const platform::media::PlayerItemPtr& item);
  void setupDisplayLinkCheck();
  void tearDownPlayers();
  void resetPlayers();
  void pairNotReadyInTime();
  void playerIsReady(const PlayerPtr& player);
  void playerItemDidReachEnd();
  void playerItemDidReachEndInternal();
  // The players of the layout, in order: the single one, or top then bottom, or front then back.
  std::vector<PlayerPtr> layoutPlayers() const;
  void play();
  void pause();
  void seekToTime(Time time);
  Time currentTime() const;
  Time getCurrentPhotoMotionTimebaseTime(const platform::media::TimebasePtr& timebase) const;
  void startedTouchingScrubber();
  void stoppedTouchingScrubber();
  void trimTimeUpdated(Time time, bool forTrimPosition);
  void trimTimesCleared();
  void setVolume(float volume);
  bool updateEasing(uint64_t easing, Time time);
  uint64_t easingForTime(Time time) const;
  void playAtCMTime(const Time& time, float rate) override;
  void delegatePause() override;
  void seekToTimeInternal(const Time& time) override;
  void delegateRateChange(float rate) override;
  // Enters at the internal step and skips playerItemDidReachEnd(), which is the outer entry.
  void delegatePlayerItemDidReachEnd() override { playerItemDidReachEndInternal(); }
  void playInternal();
  void pauseInternal();
  void stopPlayingAndSeekSmoothlyToTime(Time time);
  void trySeekToChaseTime();
  void actuallySeekToTime();
  void seekToCMTime(Time time, std::function<void()> completion);
  void endOfSeek();
  void updateEndTimeTriggerWithTime(Time time);
  void clearEndTimeTrigger();
  TimeObserver addPeriodicTimeObserverForInterval(Time interval, platform::DispatchQueuePtr queue,
                                                  std::function<void(Time)> block);
  void removeTimeObserver(const TimeObserver& observer);
  void transitionTimeObserverWithKeyframingPlayerDealloc(bool drop);
  void photoTimeObserverMethod();
  float rate() const;
  Time duration() const;
  Time playableSectionDuration() const;
  Time playableSectionStartTime() const;
  // The short form steps with forReview set to true.
  void stepByCount(int64_t count) { stepByCount(count, true); }
  void stepByCount(int64_t count, bool forReview);
  void stepByCountInternal(int64_t count);
  void updateActiveState(bool active);
  void setCameraStabilizationMovement(bool on);
  bool isCameraStabilizationMovementEnabled() const;
  void dumpDebugOutput() const {}
  const PlayerPtr& playerSingle() const { return players_[kSingle].player; }
  const PlayerPtr& playerFront() const { return players_[kFront].player; }
  const PlayerPtr& playerBack() const { return players_[kBack].player; }
  const PlayerPtr& playerTop() const { return players_[kTop].player; }
  const PlayerPtr& playerBottom() const { return players_[kBottom].player; }
  // The outputs come back by value from an atomic, because the frame loop reads them on another
  // thread; the copy stays usable if the slot is emptied meanwhile.
  OutputPtr videoOutputSingle() const { return players_[kSingle].output.load(); }
  OutputPtr videoOutputFront() const { return players_[kFront].output.load(); }
  OutputPtr videoOutputBack() const { return players_[kBack].output.load(); }
  OutputPtr videoOutputTop() const { return players_[kTop].output.load(); }
  OutputPtr videoOutputBottom() const { return players_[kBottom].output.load(); }
  PlayerPtr masterPlayer() const { return masterPlayer_.load(); }
  const platform::DispatchQueuePtr& videoOutputQueue() const { return videoOutputQueue_; }
  // Members 0 and 1 of the pair mean front and back or top and bottom depending on the layout. The
  // firstOfPair() test keeps them apart: with a top and bottom pair whose member 0 is ready,
  // topPlayerReady() is true and this is false.
  bool frontPlayerReady() const { return pairReadiness_ && firstOfPair(kFront) && pairReadiness_->isMemberReady(0); }
  bool backPlayerReady() const { return pairReadiness_ && firstOfPair(kFront) && pairReadiness_->isMemberReady(1); }
  bool topPlayerReady() const { return pairReadiness_ && firstOfPair(kTop) && pairReadiness_->isMemberReady(0); }
  bool bottomPlayerReady() const { return pairReadiness_ && firstOfPair(kTop) && pairReadiness_->isMemberReady(1); }
  // Zero also when there is no pair, so it cannot tell a single-track movie from a pair that came
  // up at the first try.
  int pairRebuilds() const { return pairReadiness_ ? pairReadiness_->rebuilds() : 0; }
  bool readyTimerPending() const { return pairReadiness_ && pairReadiness_->timeoutPending(); }
  bool outputsWorking() const { return framePull_.outputsWorking(); }
  int32_t failedCounter() const { return framePull_.failedCounter(); }
  bool isSeeking() const { return chaseSeek_->isSeeking(); }
  Time chaseTime() const { return chaseSeek_->chaseTime(); }
  bool isPlaying() const { return isPlaying_; }
  bool touchingScrubber() const { return touchingScrubber_; }
  bool seekingDuringTouchUpdate() const { return seekingDuringTouchUpdate_; }
  bool keyframeTap() const { return keyframeTap_; }
  void setKeyframeTap(bool on) { keyframeTap_ = on; }
  bool keyframeSeek() const { return keyframeSeek_; }
  bool keyframeUpdate() const { return keyframeUpdate_; }
  void setKeyframeUpdate(bool on) { keyframeUpdate_ = on; }
  bool keyframeRestartSeek() const { return keyframeRestartSeek_; }
  bool active() const { return active_; }
  // Loaded from an atomic into a pointer of the caller's own, so a player replaced on another
  // thread lives on until this copy is dropped.
  std::shared_ptr<KeyframingPlayer> keyframingPlayer() const { return keyframingPlayer_.load(); }
  void setKeyframingPlayer(std::shared_ptr<KeyframingPlayer> player) { keyframingPlayer_.store(std::move(player)); }
  const platform::media::TimebasePtr& photoMotionTimebase() const { return photoMotionTimebase_; }
  uint64_t framoraStatus() const { return framoraStatus_; }
  const TimeObserver& timeObserver() const { return timeObserver_; }
  const std::shared_ptr<platform::DispatchTimer>& photoMotionPeriodicTimeObserver() const {
    return photoMotionPeriodicTimeObserver_;
  }
  const std::shared_ptr<platform::DispatchTimer>& trimEndTimer() const { return endTrigger_.timer(); }
  Time trimEndTimerTime() const { return endTrigger_.time(); }

  // Frame loop
  // Stabilization routing: 0 off, 2 the rolling-shutter file travels with the frame, any other
  // value the older parser's matrix does.
  Time processFrameAtTimeInterval(const platform::media::DisplayTimeStamp& timeStamp);
  Time processFisheyeFrameAtTimeInterval(const platform::media::DisplayTimeStamp& timeStamp, Time* timeRead);
  Time processDualTrackEACFrameAtTimeInterval(const platform::media::DisplayTimeStamp& timeStamp, Time* timeRead);
  Time processSingleOutputFrameAtTimeInterval(const platform::media::DisplayTimeStamp& timeStamp, Time* timeRead);
  void processImages();
  // Both the frame time and an offset are passed in; a still uses zero for both, which gives the
  // track's first view.
  void updateFramoraFOVAndRotationForTime(Time time, Time offsetTime, const MotionMap& motionMap);
  Time getTimeForDisplayFromTimebase(const platform::media::TimebasePtr& timebase);
  void keyframeRenderAtTime(Time time, bool reorientToKeyframeData);
  void motionBlurKeyframeRenderAtTime(Time time, const RenderKeyframe& mainRenderKeyframe, bool reorientToKeyframeData);
  void renderInternalWithFov(double fov, const Matrix& cameraRotationMatrix);
  std::shared_ptr<MotionMap> keyframeMotionMap() { return nullptr; }
  // True exactly while a keyframing player is set.
  bool canGenerateKeyframeMotionMap() const { return keyframingPlayer() != nullptr; }
  const ZVRendererPunch* rendererPunch() const { return rendererPunch_.get(); }
  uint64_t currentStabilizationMode() const { return currentStabilizationMode_; }
  void setCurrentStabilizationMode(uint64_t mode) { currentStabilizationMode_ = mode; }
  uint64_t currentZVMFStabilizationState() const { return currentZVMFStabilizationState_; }
  void setCurrentZVMFStabilizationState(uint64_t state) { currentZVMFStabilizationState_ = state; }
  // The camera values are returned as copies, since the tick may write the members again right
  // after the read. Separate calls can therefore come from different ticks.
  Matrix currentStabilizationMatrix() const;
  std::optional<int64_t> currentERSStabilizationArrayIndex() const;
  Time currentStabilizationTime() const;
  float framoraFov() const;
  Matrix framoraCameraRotation() const;
  // Flips the flag and nothing more. The layer's shape and the renderer's settings follow when
  // updateMetalLayerForFrame() and setupRendererWithQualityLevel() next run.
  void setKeyframeModeEnabled(bool on) { keyframeModeEnabled_ = on; }
  KeyframingAspectRatio keyframingAspectRatio() const;
  void setKeyframingAspectRatioValue(KeyframingAspectRatio aspect);
  uint64_t motionBlurQuality() const { return motionBlurQuality_; }
  void setMotionBlurQuality(uint64_t quality) { motionBlurQuality_ = quality; }
  bool keyframingFirstPunch() const { return keyframingFirstPunch_; }
  // Sets both flags in one call, so a reset wish left by an earlier call is replaced along with
  // the punch flag.
  void setKeyframingFirstPunch(bool on, bool resets) {
    keyframingFirstPunch_ = on;
    doesKeyframingFirstPunchReset_ = resets;
  }
  void setDrawnFirstFrame(bool drawn) { drawnFirstFrame_ = drawn; }

  // Stabilization and camera controls
  void enableMotionControls(bool on);
  bool isMotionControlsEnabled() const;
  void enableOrientationChangeControls(bool on);
  bool orientationChangeControlsEnabled() const;
  void enableStabilizationControls(bool on);
  // Mode 0 is the off state; any other mode, not just 2, counts as enabled.
  bool isStabilizationControlsEnabled() const { return currentStabilizationMode_ != 0; }
  void setStabilizationMode(uint64_t mode);
  bool doesCurrentPlayerSupportStabilizationMode(uint64_t mode) const;
  void setZVMFStabilizationState(uint64_t state);
  bool doesCurrentPlayerUseZVMFStabilizationState() const;
  void setCurrentStabilizationTime(Time time);
  void startLittlePlanetAnimation();
  void recenter();
  void recenterHorizon();
  void reorientPlayerWithDuration(double seconds, std::function<void()> completionHandler);
  void setInitialRotation(const platform::GLKMatrix4& rotation);
  platform::GLKMatrix4 initialRotation() const;
  // Stays true after the fly-in has ended, and a change of provider does not clear it.
  bool startedLittlePlanetAnimation() const { return littlePlanetStarted_; }
  // The time the stabilization look-up reads telemetry at.
  // The player is reached through masterPlayer; this one answers none.
  std::shared_ptr<platform::media::Player> getMasterPlayer() const { return nullptr; }
  void setPIPPosition(platform::Rect, platform::Size) {}

  // Keyframe mode
  bool canMakeKeyframePlayer() const;
  bool isKeyframeModeEnabled() const { return keyframeModeEnabled_; }
  void enableKeyframeMode(bool on, platform::ErrorPtr* error);
  void enableKeyframeModeWithKeyframeModeAspectRatio(bool on, uint64_t ratio, platform::ErrorPtr* error);
  void enableKeyframeModeWithKeyframeModeAspectRatio(bool on, uint64_t ratio, uint64_t zvmfState,
                                                     platform::ErrorPtr* error);
  std::shared_ptr<CocoaKeyframingState> enableKeyframeModeWithState(bool on, std::optional<platform::Bytes> state,
                                                                    platform::ErrorPtr* error);
  std::shared_ptr<CocoaKeyframingState> enableKeyframeModeWithState(bool on, std::optional<platform::Bytes> state,
                                                                    uint64_t ratio, uint64_t zvmfState,
                                                                    platform::ErrorPtr* error);
  std::shared_ptr<CocoaKeyframingState> updateKeyframeModeState(platform::Bytes state, platform::ErrorPtr* error);
  std::optional<platform::Bytes> getCurrentKeyframingStateData();
  bool hasKeyframingStateChangedSinceLastStatePull() const;
  bool isKeyframingStateInitial() const;
  static KeyframingAspectRatio playerAspectRatioFromKeyframeModeAspectRatio(uint64_t ratio);
  static uint64_t keyframeModeAspectRatioFromPlayerAspectRatio(KeyframingAspectRatio pair);
  void setKeyframeModeAspectRatio(uint64_t ratio);
  uint64_t currentKeyframeModeAspectRatio() const { return keyframeModeAspectRatio_; }
  void keyframeModeResize();
  void motionBlurPlaybackCheckForMotionBlurOn(bool on, bool motionBlurQualityChange = false);
  void setMotionBlurPlaybackQuality(uint64_t quality);
  uint64_t currentMotionBlurPlaybackQuality() const { return motionBlurQuality_; }
  // Motion blur counts only together with keyframe mode, so the blur flag by itself has no effect
  // on this answer.
  bool isMotionBlurActive() const { return keyframeModeEnabled_ && motionBlurOn_; }
  // The level the renderer should be at: the client's, or the lower one motion blur forces.
  uint64_t qualityLevelInForce() const;
  bool doesKeyframingFirstPunchReset() const { return doesKeyframingFirstPunchReset_; }

  // Keyframe edits
  using ModificationResult = std::shared_ptr<CocoaKeyframingModificationResult>;
  ModificationResult addKeyframeAtPresentationTime(const Time& time);
  ModificationResult addMomentForTimeRange(const platform::media::TimeRange& range);
  ModificationResult updateMoment(const std::shared_ptr<CocoaMoment>& moment, const Time& newDuration);
  ModificationResult deleteKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe);
  ModificationResult deleteMoment(const std::shared_ptr<CocoaMoment>& moment);
  ModificationResult updateAllKeyframeTransitionsToMotionBlurEnabled(bool enabled);
  bool updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe);
  bool updateEasingForKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe, uint64_t easing);
  bool updateEasingForAllKeyframeTransitionsToEasing(uint64_t easing);
  bool updateMotionBlurForKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe, bool motionBlurEnabled,
                                   float motionBlurShutterAngle);
  bool updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float motionBlurShutterAngle);
  uint32_t numberOfKeyframes() const;
  void clearAll();
  // The time is not used: the flag says that some keyframe changed, not which one. Several edits
  // before the flag is read therefore merge into one.
  void updatedKeyframeAtTime(const Time&) { keyframeUpdate_ = true; }
  void updatedKeyframe() { keyframeUpdate_ = true; }
  // Raises a flag of its own, separate from the update flag, so a tap and an edit can be told
  // apart.
  void tappedKeyframeAtTime(const Time&) { keyframeTap_ = true; }

  // Director-track recording
  // The first argument is always null; the URL is absent when nothing was saved.
  using StopRecordingCompletion = std::function<void(
      const platform::Value&, const std::optional<std::filesystem::path>&, const platform::ErrorPtr&)>;
  using DirectorTrackCompletion =
      std::function<void(const std::optional<std::filesystem::path>&, const platform::ErrorPtr&)>;
  void startRecordingWithPathToSaveDirectorTrack(const std::filesystem::path& folder, bool isPortraitOrientation);
  void stopRecording(StopRecordingCompletion completion);
  void takeReframePhotoWithWithPathToSaveDirectorTrack(const std::filesystem::path& folder,
                                                      DirectorTrackCompletion completion);
  void takePhotoWithWithPathToSaveDirectorTrack(const std::filesystem::path&, bool, DirectorTrackCompletion) {}
  // The start of the recording, which names its file.
  std::chrono::system_clock::time_point dateForFileName() const { return dateForFileName_; }
  const std::filesystem::path& directoryPathForFile() const { return directoryPathForFile_; }
  // Stores the status and tells the framora delegate.
  void setFramoraStatus(uint64_t status);
  void setFramoraDelegate(std::weak_ptr<ZVSphericalPlayerFramoraDelegate> delegate) {
    framoraDelegate_ = std::move(delegate);
  }
  // A copy of the recorded segments, taken on their queue; absent before a recording.
  std::optional<std::vector<std::shared_ptr<MotionSegment>>> motionSegments();
  // The queue that guards the segments. motionSegments() enters it to make its copy, so do not
  // call that from work already running here.
  const platform::DispatchQueuePtr& motionSegmentsQueue() const { return motionSegmentsQueue_; }

  // Interaction and motion track
  using ImageCompletion = std::function<void(const std::shared_ptr<void>&)>;
  // The interaction switches are atomics that are merely stored here; the handlers see a change at
  // the next event.
  void enableTouchAndGestures(bool on) { touchAndGesturesEnabled_ = on; }
  bool touchAndGesturesEnabled() const { return touchAndGesturesEnabled_; }
  void dragZoomModeEnable(bool on) { dragZoomEnabled_ = on; }
  void dragRotateModeEnable(bool on) { dragRotateEnabled_ = on; }
  void rotateWithGestureRecognizer(const platform::RotationGestureRecognizer& recognizer);
  void magnifyWithGestureRecognizer(const platform::MagnificationGestureRecognizer& recognizer);
  void mouseDown(const platform::MouseEvent& event) override;
  void mouseDragged(const platform::MouseEvent& event) override;
  void mouseUp(const platform::MouseEvent& event) override;
  void scrollWheel(const platform::MouseEvent& event) override;
  void update(double fov) override;
  void userMadePerspectiveChange() override;
  void updateMotionTrackWithFOV(float fov, const platform::GLKMatrix4& cameraRotation, bool forFramoraVideo,
                                std::function<void()> completion, ImageCompletion imageCompletion);
  // For callers who want no image back: passes null as the image completion, so the full version
  // has to accept an empty function there.
  void updateMotionTrackWithFOV(float fov, const platform::GLKMatrix4& cameraRotation, bool forFramoraVideo,
                                std::function<void()> completion) {
    updateMotionTrackWithFOV(fov, cameraRotation, forFramoraVideo, std::move(completion), nullptr);
  }

 private:
  // Private so that a view can come only from the two factories, which give it a shared owner and
  // run commonInit() before anyone uses it.
  ZVSphericalPlayerView() = default;
  // Works only while a shared pointer owns the view; called from the constructor or the
  // destructor, shared_from_this() would have no owner to share with.
  std::shared_ptr<ZVSphericalPlayerView> self() {
    return std::static_pointer_cast<ZVSphericalPlayerView>(shared_from_this());
  }
  // Meant for callbacks that are stored by objects the view owns or that may outlast it; they lock
  // it at the moment of the call.
  std::weak_ptr<ZVSphericalPlayerView> weakSelf() { return self(); }
  void assetSetupCompleted(const platform::ErrorPtr& error);
  bool hasDirectorTrack() const;
  // Gathers the current sizes, projection and options, so the texture sizes have to be computed
  // before it is called. The stitch level it works out itself.
  ZVRendererSettings settingsFor(bool fullScreen) const;
  // Writing 'class' in the template argument declares the type on the spot, which spares this
  // header an include.
  std::shared_ptr<class ZVSphericalVideoAssetProvider> videoProvider() const;

  // Chosen by the factories and kept across changes of provider, so the render layer and each
  // renderer made later use the same device.
  platform::gpu::DevicePtr device_;
  // Atomic because it is set on the thread that completes the asset set-up, dropped by clean() on
  // the main thread and read from others. Load it once into a local before using it, as the
  // methods here do.
  std::atomic<std::shared_ptr<ZVRenderer>> renderer_;
  std::shared_ptr<TarvikEyesCamera> tarvikCamera_;
  platform::media::DisplayLinkPtr macDisplayLink_;
  // Attached on the first commonInit() and reused for later providers; clean() leaves it in place.
  std::shared_ptr<ZVRendererMetalLayer> metalLayer_;
  std::unique_ptr<ZVRendererPunch> rendererPunch_;
  // Keeps a second commonInit() from adding the recognizers again, which would have each gesture
  // handled twice.
  bool gesturesAdded_ = false;

  std::weak_ptr<ZVSphericalPlayerViewDelegate> playerDelegate_;
  Provider assetProvider_;
  // error_ holds a failed asset set-up and rendererFailedError_ a failed renderer. Both lead to
  // the status Failed, so the pair tells which side it was; a new renderer set-up clears the
  // second.
  platform::ErrorPtr error_, rendererFailedError_;
  platform::Value options_;
  platform::media::PixelBufferPtr initialFrame_;
  bool wasGivenInitialFrame_ = false;
  std::shared_ptr<MotionMap> framoraMotionMap_;

  // Atomic so that updateStatus() can swap and compare in one step, whichever thread reports.
  std::atomic<int64_t> currentStatus_{NotReady};
  std::atomic<bool> active_{true}, readyToGrabPixelBuffers_{false}, singleFrame_{false};
  // Set by clean() and lowered once an asset set-up completes or reactivate() returns;
  // reactivate() acts only while it is true.
  bool cleanedUp_ = false;
  bool keyframeModeEnabled_ = false;
  bool framoraIsPortrait_ = false;
  float frameRate_ = 0, isogDelay_ = 0;
  // The client's choice and the level the renderer was last set up with. They differ while a mode
  // forces a lower level, and a reset is due only when the requested level is not the second one.
  uint64_t playBackQualityLevel_ = kQualityNotChosen, currentRenderingQualityLevel_ = kQualityNotChosen;
  uint64_t outputProjection_ = 0;
  // Ratio codes, not ratios. A framora code of 0 means none, in which case the device's code sizes
  // the output.
  uint64_t framoraAspectRatio_ = 0, deviceAspectRatio_ = 0;
  // Computed together in setupRendererWithQualityLevel(), the second from the first, so neither
  // should be changed alone.
  platform::Size workingTextureSize_, punchTextureSize_;
  // Absent until the provider reports a count above zero, so an early zero is not remembered.
  std::optional<int32_t> correctNumberOfPixelBuffers_;

  // Guarded by pixelBufferSerialQueue_.
  platform::DispatchQueuePtr pixelBufferSerialQueue_;
  // Null before the first frame and after clean(), but an empty vector after
  // clearCurrentPixelBuffer(); readers have to handle both.
  std::shared_ptr<PixelBuffers> pixelBuffers_;
  // These have no initial value here; commonInit() sets both to identity before the renderer can
  // read them.
  Matrix frameStabilizationMatrix_, frameIORIMatrix_;
  // An absent index means that the frame has no entry in the corresponding side data, which is
  // different from index 0, the first entry.
  std::optional<int64_t> frameERSStabilizationArrayIndex_, warpFileFrameIndex_, nadirFileFrameIndex_;
  Time sampleTime_ = Time::invalid();
  std::shared_ptr<ZVSphericalFrameMetadata> frameMetaData_;
  // Raised by a deposit and also to have the held frame drawn again; lowered by a take or a clear.
  // It may be up while the slot is empty, so it does not promise images.
  bool isNewPixelBuffers_ = false;

  // Media players, playback, status and timing
  enum PlayerSlot : size_t { kFront, kBack, kTop, kBottom, kSingle, kPlayerSlots };
  // Ties a player to the observers placed on it: the observed item is kept beside its token, so
  // the observer can be removed from the same item it was added to. The atomic member makes a
  // holder impossible to copy or move, so it is filled in place.
  struct PlayerHolder {
    PlayerPtr player;
    platform::media::PlayerItemPtr observedItem;
    platform::media::Player::Token statusToken = 0;
    platform::media::PlayerItem::Token itemStatusToken = 0;
    // Read by the frame loop's thread.
    std::atomic<OutputPtr> output;
  };
  // The first step of commonInit(), so it runs again for each new provider and ahead of anything
  // that uses the playback helpers.
  void makePlaybackPieces();
  void makePlayer(PlayerSlot slot, const std::shared_ptr<platform::media::MutableComposition>& asset);
  void observeItemStatus(platform::media::PlayerItemStatus status, const platform::media::PlayerItemPtr& item);
  bool firstOfPair(PlayerSlot first) const;
  bool isVideoMedia() const;
  // The layout the players were made for; none before the first createPlayers().
  std::optional<TrackPlan> playerPlan_;
  // Sized by the enum's last entry: kFront is 0, kSingle is 4, and kPlayerSlots is thus 5. A new
  // slot must be added before kPlayerSlots, or the array will have no room for it.
  std::array<PlayerHolder, kPlayerSlots> players_;
  std::atomic<PlayerPtr> masterPlayer_;
  platform::media::Player::Token rateToken_ = 0;
  platform::NotificationCenter::Token endToken_ = 0;
  platform::DispatchQueuePtr videoOutputQueue_;
  std::shared_ptr<ZVPlayerChaseSeek> chaseSeek_;
  // Null when no pair is being waited for, hence the null tests in the accessors and in clean().
  std::shared_ptr<ZVPlayerPairReadiness> pairReadiness_;
  ZVPlayerEndTrigger endTrigger_;
  ZVPlayerFramePull framePull_;
  std::atomic<bool> isPlaying_{false}, touchingScrubber_{false}, seekingDuringTouchUpdate_{false};
  std::atomic<bool> keyframeTap_{false}, keyframeSeek_{false}, keyframeRestartSeek_{false}, keyframeUpdate_{false};
  std::atomic<std::shared_ptr<KeyframingPlayer>> keyframingPlayer_;
  // The clock for photos and live previews, created anew at each of their set-ups; movies do not
  // get one there.
  platform::media::TimebasePtr photoMotionTimebase_;
  std::atomic<uint64_t> framoraStatus_{0};
  TimeObserver timeObserver_;
  std::shared_ptr<platform::DispatchTimer> photoMotionPeriodicTimeObserver_;
  // Interval, queue and block are what addPeriodicTimeObserverForInterval() takes, so keeping them
  // allows the observer to be added again on another player.
  Time timeObserverInterval_ = Time::invalid();
  platform::DispatchQueuePtr timeObserverDispatchQueue_;
  std::function<void(Time)> timeObserverBlock_;

  // Frame loop
  Time pullPlayerFrame(std::initializer_list<PlayerSlot> slots, const platform::media::DisplayTimeStamp& timeStamp,
                       Time* timeRead);
  // Stabilization starts at mode 2, so by default the rolling-shutter data travels with the frame.
  std::atomic<uint64_t> currentStabilizationMode_{2}, currentZVMFStabilizationState_{4}, motionBlurQuality_{1};
  std::atomic<bool> keyframingFirstPunch_{false}, doesKeyframingFirstPunchReset_{false}, drawnFirstFrame_{false};
  // The camera state below is written by the tick and read by the client: under frameLoopMutex_.
  mutable std::mutex frameLoopMutex_;
  // The empty matrices are placeholders and not identity; commonInit() replaces them under the
  // mutex before a frame is drawn.
  Matrix currentStabilizationMatrix_ = Matrix{}, framoraCameraRotation_ = Matrix{}, initialRotation_ = Matrix{};
  std::optional<int64_t> currentERSStabilizationArrayIndex_;
  Time currentStabilizationTime_ = Time::invalid();
  float framoraFov_ = 60;
  KeyframingAspectRatio keyframingAspectRatio_;
  // Lives as long as the view and is not reset with a new provider, so the opening fly-in is not
  // repeated.
  bool littlePlanetStarted_ = false;

  // Stabilization and camera controls
  void stabilizationLookUpWithState(uint64_t state);
  // Matrix and index go in together and, through framePair() below, come out together, so a
  // look-up cannot leave half of its result in the slot.
  void setFramePair(const Matrix& matrix, std::optional<int64_t> ersIndex);
  std::pair<Matrix, std::optional<int64_t>> framePair();
  void markNewPixelBuffers();

  // Keyframe mode
  std::shared_ptr<CocoaKeyframingState> internalMethodForEnableKeyframeMode(bool on,
                                                                            std::optional<platform::Bytes> state,
                                                                            uint64_t ratio, uint64_t zvmfState,
                                                                            platform::ErrorPtr* error);
  std::shared_ptr<KeyframingPlayer> makeKeyframingPlayer(const std::optional<platform::Bytes>& state,
                                                         uint64_t zvmfState) const;
  void applyQualityLevelInForce();
  // Hands the periodic time observer to the keyframing player, or back to the media player.
  void keyframeModeTransitionTimeObserver(bool toMediaPlayer);
  uint64_t keyframeModeAspectRatio_ = 0;
  std::atomic<bool> motionBlurOn_{false};

  // Director-track recording
  std::string directorTrackStem() const;
  std::shared_ptr<MotionMap> directorTrackMap(std::optional<std::vector<std::shared_ptr<MotionSegment>>> segments,
                                              const std::string& name, bool keyframing) const;
  std::weak_ptr<ZVSphericalPlayerFramoraDelegate> framoraDelegate_;
  std::filesystem::path directoryPathForFile_;
  std::chrono::system_clock::time_point dateForFileName_;
  // Guarded by motionSegmentsQueue_.
  platform::DispatchQueuePtr motionSegmentsQueue_ =
      platform::DispatchQueue::createSerial("com.motion.segments.serialQueue");
  std::optional<std::vector<std::shared_ptr<MotionSegment>>> motionSegments_;
  // Absent unless a start time has been taken, so a zero time never has to stand for 'not
  // recording from a photo'.
  std::optional<platform::Clock::TimePoint> framoraVideoFromPhotoStartTime_;

  // Interaction and motion track
  std::optional<platform::Rect> windowFrame() const;
  // The camera's field of view and its view matrix (the inverse model view), zero without a camera.
  std::pair<float, platform::GLKMatrix4> cameraView() const;
  // Touch and gestures work from the start, while the drag modes for zoom and rotation have to be
  // switched on by the client.
  std::atomic<bool> touchAndGesturesEnabled_{true}, dragZoomEnabled_{false}, dragRotateEnabled_{false};
  ZVRotationGestureTracker rotationGesture_;
};
