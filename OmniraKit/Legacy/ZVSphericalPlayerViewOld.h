#pragma once
// The older player view: plays a 360° movie, still or live preview through the older renderer
// into a render layer it sizes itself, and shows a punch view of it. It owns the renderer, the
// virtual camera (none while a director track steers) and one player per track of the source:
// one for a single-track source, a pair for dual-track EAC (top/bottom) or two fisheye files
// (front/back). A display link pulls the tracks' frames of each refresh and hands them, with
// their stabilization, orientation and side-file rows, to the renderer through the frame slot.
// Seeks chase the newest target, a pair must become ready together, outputs that never deliver
// are remade, and a trim end stops playback: all through the players' shared pieces.
//
// Threads: client calls, layout, clean(), the players' observations, seek completions, the
// readiness timer and the trim trigger on the main thread; the asset set-up completion on the
// provider's thread; the display-link tick and its pulls on the link's thread; the renderer's
// reads on its threads. The frame slot is guarded by "com.pixelBuffer.serialQueue".

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "OmniraKit/AssetProviders/ZVSphericalAssetProviderProtocol.h"
#include "OmniraKit/Legacy/ZVPixelBufferProviderOld.h"
#include "OmniraKit/Legacy/ZVSphericalComputeRenderDestinationProvider.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderer.h"
#include "OmniraKit/Players/ZVSphericalPlayerFramoraDelegate.h"
#include "OmniraKit/Players/TarvikEyesCamera.h"
#include "OmniraKit/Players/TarvikEyesCameraDelegate.h"
#include "OmniraKit/Players/ZVPlayerChaseSeek.h"
#include "OmniraKit/Players/ZVPlayerEndTrigger.h"
#include "OmniraKit/Players/ZVPlayerFramePull.h"
#include "OmniraKit/Players/ZVPlayerPairReadiness.h"
#include "OmniraKit/Players/ZVPlayerFrameSideData.h"
#include "OmniraKit/Players/ZVPlayerFrameSlot.h"
#include "OmniraKit/Players/ZVSphericalPlayerViewDelegate.h"
#include "OmniraKit/Renderer/ZVRendererMetalLayer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/Device.h"
#include "platform/media/DisplayLink.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/media/Timebase.h"
#include "platform/ui/View.h"

class MotionMap;
class ZVERSStabilizationParser;
class ZVOldSphericalStabilizationParser;
class ZVZVMFFrameMetadata;
class ZVSphericalVideoAssetProvider;

class ZVSphericalPlayerViewOld : public platform::View,
                                 public platform::media::PlayerItemOutputPullDelegate,
                                 public TarvikEyesCameraDelegate,
                                 public ZVPixelBufferProviderOld,
                                 public ZVSphericalComputeRenderDestinationProvider {
 public:
  using Provider = std::shared_ptr<ZVSphericalAssetProviderProtocol>;
  using Time = platform::media::Time;
  using PixelBuffers = std::vector<platform::media::PixelBufferPtr>;
  using Matrix = platform::simd_float4x4;
  using PlayerPtr = platform::media::PlayerPtr;
  using OutputPtr = std::shared_ptr<platform::media::PlayerItemVideoOutput>;

  enum Status : int64_t { NotReady = 0, Ready = 1, Failed = 2 };
  static constexpr uint64_t kQualityNotChosen = 6;
  static constexpr int32_t kOutputRecoveryTicks = 30;

  // How the source stores its lenses: by the provider's buffer count and projection when players
  // are made; by which outputs exist when frames are pulled.
  using SourceLayout = ZVPlayerFrameSideData::SourceLayout;
  static SourceLayout sourceLayoutFor(int numberOfBuffers, int64_t assetProjection) {
    return ZVPlayerFrameSideData::sourceLayoutFor(numberOfBuffers, assetProjection);
  }

  // A device of none means the system default device. The initial frame, when given, is kept
  // until the renderer is made.
  static std::shared_ptr<ZVSphericalPlayerViewOld> initWithSphericalAssetProvider(
      Provider provider, std::weak_ptr<ZVSphericalPlayerViewDelegate> playerDelegate = {},
      platform::media::PixelBufferPtr initialFrame = nullptr, platform::Value options = {},
      platform::gpu::DevicePtr device = nullptr);
  // A view with no provider, delegate or options.
  static std::shared_ptr<ZVSphericalPlayerViewOld> initWithCoder();
  ~ZVSphericalPlayerViewOld() override;

  // Construction, status and life cycle.
  void commonInit();
  void mainSetup();
  int64_t status() const { return currentStatus_; }
  void updateStatus(int64_t status);
  void cleanUp();
  void clean();
  void reactivate();

  // Renderer and quality.
  uint64_t defaultPlaybackQualityLevel() const;
  uint64_t highestQualityPlaybackAvailable() const;
  void setupRendererWithQualityLevel(uint64_t level);
  void resetRendererForQualityLevel(uint64_t level);
  void setQualityLevel(uint64_t level);
  uint64_t currentQualityLevelSelected() const { return playBackQualityLevel_; }
  uint64_t currentRenderingQualityLevel() const { return currentRenderingQualityLevel_; }
  platform::Size currentWorkingTextureSize() const { return workingTextureSize_; }
  platform::Size currentPunchTextureSize() const { return punchTextureSize_; }
  void setOptions(platform::Value options);
  const platform::Value& options() const { return options_; }
  void setVolume(float volume);
  void setInitialRotation(const Matrix& rotation);
  void reorientPlayerWithDuration(double seconds, std::function<void()> completion);
  void changeGeoCalMode(uint64_t mode);
  void setFramoraAspectRatio(uint64_t code);

  // Players, readiness and outputs.
  void setupPlayers();
  void createPlayers();
  void tearDownPlayers();
  void resetPlayers();
  void playerIsReady(const PlayerPtr& player);
  void pairNotReadyInTime();
  void setupVideoOutputForPlayerItem(const platform::media::PlayerItemPtr& item);
  void observeItemStatus(platform::media::PlayerItemStatus status, const platform::media::PlayerItemPtr& item);

  // Display link.
  void setupDisplayLinkCheck();
  void setupDisplayLink();
  void startMacDisplayLink();
  void stopMacDisplayLink();
  void displayLinkCallback(const platform::media::DisplayTimeStamp& timeStamp);

  // The renderer's frame source and destination.
  bool hasNewPixelBuffer() override;
  bool mediaNeedsToBeStitched() override;
  int64_t sourceProjection() override;
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override;
  void clearCurrentPixelBuffer() override;
  platform::Value getEACOverlapScales() override;
  std::shared_ptr<ZVERSStabilizationParser> getERSStabilizationParser() override;
  std::shared_ptr<ZVWarpSerializer> getWarpSerializer() override;
  std::shared_ptr<ZVNadirSerializer> getNadirSerializer() override;
  void readyForPixelBuffers() override;
  void rendererFailed(const platform::ErrorPtr& error) override;
  std::shared_ptr<ZVRendererDrawable> currentDrawable() override;
  int32_t expectedNumberOfPixelBuffers();

  // Frame pulling and the hand-over.
  Time processFrameAtTimeInterval(const platform::media::DisplayTimeStamp& timeStamp);
  Time processFisheyeFrameAtTimeInterval(const platform::media::DisplayTimeStamp& timeStamp, Time* timeRead);
  Time processDualTrackEACFrameAtTimeInterval(const platform::media::DisplayTimeStamp& timeStamp, Time* timeRead);
  Time processSingleOutputFrameAtTimeInterval(const platform::media::DisplayTimeStamp& timeStamp, Time* timeRead);
  void updateFramoraFOVAndRotationForTime(Time time, Time offset, const MotionMap& motionMap);
  void setCurrentPixelBuffers(std::shared_ptr<PixelBuffers> buffers, const Matrix& frameStabilizationMatrix,
                              std::optional<int64_t> frameERSStabilizationArrayIndex,
                              std::optional<int64_t> warpFileFrameIndex, std::optional<int64_t> nadirFileFrameIndex,
                              const Matrix& frameIORIMatrix, Time sampleTime,
                              std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata);
  std::shared_ptr<PixelBuffers> getCurrentPixelBuffer();
  Matrix getCurrentFrameStabilizationMatrix();
  Matrix getCurrentFrameIORIMatrix();
  std::optional<int64_t> getCurrentFrameERSStabilizationArrayIndex();
  std::shared_ptr<ZVSphericalFrameMetadata> getCurrentFrameMetadata();
  Time sampleTime();
  void updateMaskForCurrentAspectRatio() {}

  // Playback, seeking and trim.
  void play();
  void pause();
  void seekToTime(Time time);
  Time currentTime() const;
  void startedTouchingScrubber();
  void stoppedTouchingScrubber();
  bool updateEasing(uint64_t easing, Time time);
  uint64_t easingForTime(Time time) const;
  void trimTimeUpdated(Time time, bool forTrimPosition);
  void trimTimesCleared() { clearEndTimeTrigger(); }
  void updateEndTimeTriggerWithTime(Time time);
  void clearEndTimeTrigger();
  static Time getCurrentPhotoMotionTimebaseTime(const platform::media::TimebasePtr& timebase,
                                                const MotionMap* motionMap);
  Time getCurrentPhotoMotionTimebaseTime(const platform::media::TimebasePtr& timebase) const {
    return getCurrentPhotoMotionTimebaseTime(timebase, framoraMotionMap_.get());
  }
  Time getTimeForDisplayFromTimebase(const platform::media::TimebasePtr& timebase);
  void playAtCMTime(Time time, float rate);
  void delegatePause();
  void seekToTimeInternal(Time time);
  void delegateRateChange(float rate);
  void delegatePlayerItemDidReachEnd() { playerItemDidReachEndInternal(); }
  void playInternal();
  void pauseInternal();
  void stopPlayingAndSeekSmoothlyToTime(Time time);
  void trySeekToChaseTime();
  void actuallySeekToTime();
  void seekToCMTime(Time time, std::function<void()> completion);
  void endOfSeek();
  void playerItemDidReachEnd();
  void playerItemDidReachEndInternal();
  void setFramoraStatus(uint64_t status) { framoraStatus_ = status; }

  // The client's periodic time observer: the master player's, or a timer over the photo clock.
  using TimeObserver = platform::media::Player::TimeObserver;
  TimeObserver addPeriodicTimeObserverForInterval(Time interval, platform::DispatchQueuePtr queue,
                                                  std::function<void(Time)> block);
  void removeTimeObserver(const TimeObserver& observer);
  void photoTimeObserverMethod();
  const TimeObserver& timeObserver() const { return timeObserver_; }
  const std::shared_ptr<platform::DispatchTimer>& photoMotionPeriodicTimeObserver() const {
    return photoMotionPeriodicTimeObserver_;
  }

  // Time properties.
  float rate() const;
  Time duration() const;
  Time playableSectionDuration() const;
  Time playableSectionStartTime() const;

  // Layout.
  void layout() override;
  void resizeSubviewsWithOldSize(platform::Size) { layoutBody(); }
  void resizeWithOldSuperviewSize(platform::Size) { layoutBody(); }
  void layoutBody();
  void updateMetalLayerForFrame(platform::Rect frame);
  static platform::Rect displayFrameSizeFromTotalFrame(platform::Rect frame, uint64_t aspectRatio, bool isVertical);

  // The virtual camera's owner.
  void update(double) override {}

  // Accessors.
  const Provider& assetProvider() const { return assetProvider_; }
  std::shared_ptr<ZVSphericalPlayerViewDelegate> playerDelegate() const { return playerDelegate_.lock(); }
  void setPlayerDelegate(std::weak_ptr<ZVSphericalPlayerViewDelegate> d) { playerDelegate_ = std::move(d); }
  std::shared_ptr<ZVSphericalPlayerFramoraDelegate> framoraDelegate() const { return framoraDelegate_.lock(); }
  void setFramoraDelegate(std::weak_ptr<ZVSphericalPlayerFramoraDelegate> d) { framoraDelegate_ = std::move(d); }
  const platform::ErrorPtr& error() const { return error_; }
  const platform::ErrorPtr& rendererFailedError() const { return rendererFailedError_; }
  std::shared_ptr<ZVSphericalNewRenderer> renderer() const { return newRenderer_.load(); }
  const std::shared_ptr<ZVRendererMetalLayer>& metalLayer() const { return metalLayer_; }
  const std::shared_ptr<TarvikEyesCamera>& camera() const { return tarvikCamera_; }
  const platform::media::DisplayLinkPtr& macDisplayLink() const { return macDisplayLink_; }
  const platform::DispatchQueuePtr& pixelBufferSerialQueue() const { return frameSlot_.queue(); }
  const platform::DispatchQueuePtr& motionSegmentsQueue() const { return motionSegmentsQueue_; }
  const platform::DispatchQueuePtr& videoOutputQueue() const { return videoOutputQueue_; }
  const platform::media::PixelBufferPtr& initialFrame() const { return initialFrame_; }
  bool wasGivenInitialFrame() const { return wasGivenInitialFrame_; }
  bool singleFrame() const { return singleFrame_; }
  bool cleanedUp() const { return cleanedUp_; }
  bool active() const { return active_; }
  void setActive(bool active) { active_ = active; }
  bool readyToGrabPixelBuffers() const { return readyToGrabPixelBuffers_; }
  PlayerPtr masterPlayer() const { return masterPlayer_.load(); }
  // The layout's players, master first; empty while any of them is missing.
  std::vector<PlayerPtr> relevantPlayers() const;
  // The outputs of the layout the pull finds, first track first; empty for none.
  std::vector<OutputPtr> layoutOutputs() const;
  SourceLayout outputLayout() const;
  OutputPtr videoOutputFront() const { return videoOutputFront_.load(); }
  OutputPtr videoOutputBack() const { return videoOutputBack_.load(); }
  OutputPtr videoOutputTop() const { return videoOutputTop_.load(); }
  OutputPtr videoOutputBottom() const { return videoOutputBottom_.load(); }
  OutputPtr videoOutputSingle() const { return videoOutputSingle_.load(); }
  bool outputsWorking() const { return framePull_.outputsWorking(); }
  int32_t failedCounter() const { return framePull_.failedCounter(); }
  const std::shared_ptr<ZVPlayerPairReadiness>& pairReadiness() const { return pairReadiness_; }
  int rebuilds() const { return pairReadiness_ ? pairReadiness_->rebuilds() : 0; }
  const PlayerPtr& playerFront() const { return playerFront_; }
  const PlayerPtr& playerBack() const { return playerBack_; }
  const PlayerPtr& playerTop() const { return playerTop_; }
  const PlayerPtr& playerBottom() const { return playerBottom_; }
  const PlayerPtr& playerSingle() const { return playerSingle_; }
  bool isSeeking() const { return chaseSeek_ && chaseSeek_->isSeeking(); }
  bool isPlaying() const { return isPlaying_; }
  Time chaseTime() const { return chaseSeek_ ? chaseSeek_->chaseTime() : Time::invalid(); }
  bool touchingScrubber() const { return touchingScrubber_; }
  bool seekingDuringTouchUpdate() const { return seekingDuringTouchUpdate_; }
  const std::shared_ptr<platform::DispatchTimer>& trimEndTimer() const { return endTrigger_.timer(); }
  Time trimEndTimerTime() const { return endTrigger_.time(); }
  uint64_t currentStabilizationMode() const { return currentStabilizationMode_; }
  void setCurrentStabilizationMode(uint64_t mode) { currentStabilizationMode_ = mode; }
  uint64_t currentZVMFStabilizationState() const { return currentZVMFStabilizationState_; }
  Matrix currentStabilizationMatrix() const;
  void setCurrentStabilizationMatrix(const Matrix& m);
  std::optional<int64_t> currentERSStabilizationArrayIndex() const;
  void setCurrentERSStabilizationArrayIndex(std::optional<int64_t> row);
  Time currentStabilizationTime() const;
  Matrix framoraCameraRotation() const;
  float framoraFov() const;
  const Matrix& initialRotation() const { return initialRotation_; }
  const std::shared_ptr<MotionMap>& framoraMotionMap() const { return framoraMotionMap_; }
  void setFramoraMotionMap(std::shared_ptr<MotionMap> map) { framoraMotionMap_ = std::move(map); }
  uint64_t framoraStatus() const { return framoraStatus_; }
  uint64_t framoraAspectRatio() const { return framoraAspectRatio_; }
  bool framoraIsPortrait() const { return framoraIsPortrait_; }
  uint64_t deviceAspectRatio() const { return deviceAspectRatio_; }
  void setDeviceAspectRatio(uint64_t code) { deviceAspectRatio_ = code; }
  bool keyframeModeEnabled() const { return keyframeModeEnabled_; }
  float frameRate() const { return frameRate_; }
  float isogDelay() const { return isogDelay_; }
  uint64_t outputProjection() const { return outputProjection_; }
  const platform::media::TimebasePtr& photoMotionTimebase() const { return photoMotionTimebase_; }

 private:
  ZVSphericalPlayerViewOld() = default;
  std::shared_ptr<ZVSphericalPlayerViewOld> self() {
    return std::static_pointer_cast<ZVSphericalPlayerViewOld>(shared_from_this());
  }
  std::weak_ptr<ZVSphericalPlayerViewOld> weakSelf() { return self(); }
  void assetSetupCompleted(const platform::ErrorPtr& error);
  bool hasDirectorTrack() const;
  std::shared_ptr<ZVSphericalVideoAssetProvider> videoProvider() const;
  PlayerPtr makePlayer(const std::shared_ptr<class platform::media::MutableComposition>& asset);
  void observePlayer(const PlayerPtr& player);
  // The pull of every layout: the outputs of its tracks, first first.
  Time pullFrame(SourceLayout layout, const std::vector<OutputPtr>& outputs,
                 const platform::media::DisplayTimeStamp& timeStamp, Time* timeRead);
  void recreateOutput(SourceLayout layout, size_t track);
  void replaceOutput(SourceLayout layout, size_t track);
  std::atomic<OutputPtr>* outputField(SourceLayout layout, size_t track);
  const std::shared_ptr<platform::media::Player>* playerField(SourceLayout layout, size_t track) const;

  // Collaborators.
  Provider assetProvider_;
  std::weak_ptr<ZVSphericalPlayerViewDelegate> playerDelegate_;
  std::weak_ptr<ZVSphericalPlayerFramoraDelegate> framoraDelegate_;
  platform::gpu::DevicePtr device_;
  std::atomic<std::shared_ptr<ZVSphericalNewRenderer>> newRenderer_;
  std::shared_ptr<TarvikEyesCamera> tarvikCamera_;
  std::shared_ptr<ZVRendererMetalLayer> metalLayer_;
  platform::Value options_;
  platform::ErrorPtr error_, rendererFailedError_;

  // Players and outputs: one player per track, the master drives time, rate and the end.
  std::atomic<PlayerPtr> masterPlayer_;
  PlayerPtr playerFront_, playerBack_, playerTop_, playerBottom_, playerSingle_;
  std::atomic<OutputPtr> videoOutputFront_, videoOutputBack_, videoOutputTop_, videoOutputBottom_, videoOutputSingle_;
  platform::DispatchQueuePtr videoOutputQueue_;
  ZVPlayerFramePull framePull_;
  std::shared_ptr<ZVPlayerPairReadiness> pairReadiness_;
  struct Observation {
    std::weak_ptr<platform::media::Player> player;
    std::weak_ptr<platform::media::PlayerItem> item;
    platform::media::Player::Token playerToken = 0;
    platform::media::PlayerItem::Token itemToken = 0;
  };
  std::vector<Observation> observations_;
  platform::media::Player::Token rateToken_ = 0;
  platform::NotificationCenter::Token endToken_ = 0;

  // Status and life cycle.
  std::atomic<int64_t> currentStatus_{NotReady};
  std::atomic<bool> active_{true}, drawnFirstFrame_{false}, readyToGrabPixelBuffers_{false};
  bool cleanedUp_ = false;
  platform::media::PixelBufferPtr initialFrame_;
  bool wasGivenInitialFrame_ = false;
  bool startedLittlePlanetAnimation_ = false;
  bool singleFrame_ = false;
  platform::media::DisplayLinkPtr macDisplayLink_;

  // Renderer configuration.
  uint64_t playBackQualityLevel_ = kQualityNotChosen, currentRenderingQualityLevel_ = kQualityNotChosen;
  platform::Size workingTextureSize_, punchTextureSize_;
  uint64_t outputProjection_ = 0;
  uint64_t deviceAspectRatio_ = 0;
  uint64_t motionBlurQuality_ = 1;
  bool motionBlurOn_ = false;

  // Playback.
  std::shared_ptr<ZVPlayerChaseSeek> chaseSeek_;
  ZVPlayerEndTrigger endTrigger_;
  std::atomic<bool> isPlaying_{false}, touchingScrubber_{false}, seekingDuringTouchUpdate_{false};
  platform::media::TimebasePtr photoMotionTimebase_;
  TimeObserver timeObserver_;
  std::shared_ptr<platform::DispatchTimer> photoMotionPeriodicTimeObserver_;
  Time timeObserverInterval_ = Time::invalid();
  platform::DispatchQueuePtr timeObserverDispatchQueue_;
  std::function<void(Time)> timeObserverBlock_;
  float frameRate_ = 0, isogDelay_ = 0;

  // Keyframe mode.
  bool keyframeModeEnabled_ = false;
  std::atomic<bool> keyframeUpdate_{false};

  // Stabilization. The current fields are written by the pull and read by the client; guarded by
  // stateMutex_.
  std::atomic<uint64_t> currentStabilizationMode_{2};
  uint64_t currentZVMFStabilizationState_ = 4;
  mutable std::mutex stateMutex_;
  Matrix currentStabilizationMatrix_;
  std::optional<int64_t> currentERSStabilizationArrayIndex_;
  Time currentStabilizationTime_ = Time::make(0, 1'000'000);

  // Director-track playback.
  uint64_t framoraStatus_ = 0;
  float framoraFov_ = 60;  // guarded by stateMutex_
  Matrix framoraCameraRotation_, initialRotation_;  // the first guarded by stateMutex_
  uint64_t framoraAspectRatio_ = 0;
  bool framoraIsPortrait_ = false;
  std::shared_ptr<MotionMap> framoraMotionMap_;
  platform::DispatchQueuePtr motionSegmentsQueue_;

  // The frame slot, on "com.pixelBuffer.serialQueue".
  ZVPlayerFrameSlot frameSlot_;
  std::optional<int32_t> correctNumberOfPixelBuffers_;
};
