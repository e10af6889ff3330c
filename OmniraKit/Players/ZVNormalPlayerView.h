/*
 * Declares a view that keeps the state of one playing item and leaves the delicate parts to
 * helpers: ZVPlayerChaseSeek decides when to seek, ZVPlayerFramePull takes frames from the video
 * output and ZVPlayerEndTrigger watches the trim end. Several accessors just forward to these
 * helpers, so what they return follows the helpers' rules. A frame travels from the output through
 * the pull into the guarded slot, and leaves it through the ZVPixelBufferProvider overrides. A
 * shared_ptr must own the view, because weak pointers for its callbacks are made from the view
 * itself.
 */
#pragma once
// A view that plays flat (not 360°) media, a movie or a still, through the spherical renderer as a
// non-spherical source, into a render-surface layer fitted to the media inside the view. One
// player decodes the movie; a display link pulls the newest frame from the player's video output
// each tick, hands it to the renderer through the frame slot and asks the renderer to draw. Seeks
// chase the newest target; a trim end time is a timer on the item's timebase; one periodic time
// observer serves the client.
//
// Threads: client calls, layout, asset set-up and its completion, clean(), the trim trigger and
// seek completions on the main thread; the frame loop and the render call on the display link's
// thread. The frame slot (pixel buffers, sample time, new-frame flag) is guarded by the serial
// queue "com.pixelBuffer.serialQueue", entered synchronously only. Flags shared with the frame
// loop are atomic.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "OmniraKit/AssetProviders/ZVNormalAssetProviderProtocol.h"
#include "OmniraKit/Players/ZVNormalPlayerViewDelegate.h"
#include "OmniraKit/Players/ZVPlayerChaseSeek.h"
#include "OmniraKit/Players/ZVPlayerEndTrigger.h"
#include "OmniraKit/Players/ZVPlayerFramePull.h"
#include "OmniraKit/Renderer/ZVPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVRenderer.h"
#include "OmniraKit/Renderer/ZVRendererMetalLayer.h"
#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchTimer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/Device.h"
#include "platform/media/DisplayLink.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/ui/View.h"

// As a ZVPixelBufferProvider the view is the object that is asked for frames and told of a
// renderer failure. Its atomics and its end trigger cannot be copied, so neither can the view.
class ZVNormalPlayerView : public platform::View,
                           public platform::media::PlayerItemOutputPullDelegate,
                           public ZVPixelBufferProvider {
 public:
  using Provider = std::shared_ptr<ZVNormalAssetProviderProtocol>;
  using Time = platform::media::Time;
  using PixelBuffers = std::vector<platform::media::PixelBufferPtr>;

  enum Status : int64_t { NotReady = 0, Ready = 1, Failed = 2 };
  // Both quality fields start at this value, so a 6 read back means that no level has been chosen.
  static constexpr uint64_t kQualityNotChosen = 6;
  static constexpr int64_t kFlatSourceProjection = 9;
  // Tied to the frame pull's own constant, 30, so the two cannot disagree on how many empty pulls
  // lead to remade outputs.
  static constexpr int32_t kOutputRecoveryTicks = ZVPlayerFramePull::kRecoveryTicks;

  // A device of none means the system default device.
  static std::shared_ptr<ZVNormalPlayerView> initWithNormalAssetProvider(
      Provider provider, std::weak_ptr<ZVNormalPlayerViewDelegate> playerDelegate = {},
      platform::Value options = {}, platform::gpu::DevicePtr device = nullptr);
  // Lets a caller name a device without a delegate or options, which are passed on empty. A call
  // with a provider alone takes the overload above, because the device has no default here.
  static std::shared_ptr<ZVNormalPlayerView> initWithNormalAssetProvider(Provider provider,
                                                                         platform::gpu::DevicePtr device) {
    return initWithNormalAssetProvider(std::move(provider), {}, {}, std::move(device));
  }
  // An empty view that waits for changeAssetProvider().
  static std::shared_ptr<ZVNormalPlayerView> initWithCoder();
  ~ZVNormalPlayerView() override;

  // Set-up, status, life cycle.
  void commonInit();
  void mainSetup();
  int64_t status() const { return currentStatus_; }
  void updateStatus(int64_t status);
  void cleanUp();
  void clean();
  void reactivate();
  void changeAssetProvider(Provider provider);
  void updateActiveState(bool active);
  void dumpDebugOutput() const {}

  // Renderer and quality.
  uint64_t defaultPlaybackQualityLevel() const;
  uint64_t highestQualityPlaybackAvailable() const;
  void setupRendererWithQualityLevel(uint64_t level);
  void readyForPixelBuffers();
  void rendererFailed(const platform::ErrorPtr& error) override;
  void setQualityLevel(uint64_t level);
  // Returns the chosen level, not the one being rendered; the two have separate fields and can
  // differ.
  uint64_t currentQualityLevelSelected() const { return playBackQualityLevel_; }
  void resetRendererForQualityLevel(uint64_t level);
  platform::Size currentWorkingTextureSize() const { return workingTextureSize_; }
  platform::Size currentPunchTextureSize() const { return punchTextureSize_; }
  void enableOutputProjection(uint64_t projection);
  uint64_t currentOutputProjection() const { return outputProjection_; }
  void setOptions(platform::Value options);
  std::shared_ptr<ZVRendererDrawable> currentDrawable();

  // Layout.
  void layout() override;
  // The old size is ignored, here and in resizeWithOldSuperviewSize(): both run the layout again
  // through layoutBody(), so a change to the layout belongs there.
  void resizeSubviewsWithOldSize(platform::Size) { layoutBody(); }
  void resizeWithOldSuperviewSize(platform::Size) { layoutBody(); }
  void layoutBody();
  void updateMetalLayerForFrame(platform::Rect frame);
  static platform::Rect displayFrameSizeFromTotalFrame(platform::Rect frame, uint64_t aspectRatio, bool isVertical,
                                                      platform::Size mediaSize);
  void updateMaskForCurrentAspectRatio() {}

  // Display link and frame loop.
  void setupDisplayLink();
  void startMacDisplayLink();
  void stopMacDisplayLink();
  void displayLinkCallback(const platform::media::DisplayTimeStamp& timeStamp);
  void processImages();
  Time processFrameAtTimeInterval(const platform::media::DisplayTimeStamp& timeStamp);
  Time processOutputFrameAtTimeInterval(const platform::media::DisplayTimeStamp& timeStamp, Time* timeRead);
  void render();
  void setupVideoOutputForPlayerItem(const platform::media::PlayerItemPtr& item);

  // The frame slot.
  bool hasNewPixelBuffer() override;
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override;
  void clearCurrentPixelBuffer() override;
  std::shared_ptr<PixelBuffers> getCurrentPixelBuffer();
  int32_t expectedNumberOfPixelBuffers();
  void setCurrentPixelBuffers(std::shared_ptr<PixelBuffers> buffers, Time sampleTime);

  // The player.
  void setupPlayer();
  void createPlayer();
  void tearDownPlayers();
  void resetPlayers();
  void playerIsReady(const platform::media::PlayerPtr& player);
  void playerItemDidReachEnd();
  void play();
  void playAtCMTime(Time time, float rate);
  void pause();
  void pauseInternal();
  void delegatePause();
  void delegateRateChange(float rate);
  // The handler built by ZVPlayerEndTrigger::trimEndHandler() calls this last, after pausing and
  // seeking to the end time, so a trim end goes through playerItemDidReachEnd() as well.
  void delegatePlayerItemDidReachEnd() { playerItemDidReachEnd(); }
  void seekToTime(Time time);
  void stopPlayingAndSeekSmoothlyToTime(Time time);
  void trySeekToChaseTime();
  void actuallySeekToTime();
  void seekToCMTime(Time time, std::function<void()> completion);
  void endOfSeek();
  void startedTouchingScrubber();
  void stoppedTouchingScrubber();
  void trimTimeUpdated(Time time, bool forTrimPosition);
  void trimTimesCleared() { clearEndTimeTrigger(); }
  void updateEndTimeTriggerWithTime(Time time);
  void clearEndTimeTrigger();
  using TimeObserver = platform::media::Player::TimeObserver;
  TimeObserver addPeriodicTimeObserverForInterval(Time interval, platform::DispatchQueuePtr queue,
                                                  std::function<void(Time)> block);
  void removeTimeObserver(const TimeObserver& observer);
  Time currentTime() const;
  float rate() const;
  Time duration() const;
  // With playableSectionStartTime() this reports the whole media as playable: when duration() is
  // 60 s, the section starts at 0 and lasts 60 s.
  Time playableSectionDuration() const { return duration(); }
  Time playableSectionStartTime() const { return Time::zero(); }
  void setVolume(float volume);
  // Returns null even while a player exists; masterPlayer() is the accessor that hands out the
  // player.
  platform::media::PlayerPtr getMasterPlayer() const { return nullptr; }
  // The short form steps with forReview on; a caller that wants it off must use the two-argument
  // form.
  void stepByCount(int64_t count) { stepByCount(count, true); }
  void stepByCount(int64_t count, bool forReview);

  // Accessors.
  const Provider& assetProvider() const { return assetProvider_; }
  // Only swaps the pointer. Nothing is loaded, torn down or redrawn by this call.
  void setAssetProvider(Provider provider) { assetProvider_ = std::move(provider); }
  // The delegate is held weakly, so the result is null once its owner has let it go and has to be
  // checked at each use.
  std::shared_ptr<ZVNormalPlayerViewDelegate> playerDelegate() const { return playerDelegate_.lock(); }
  void setPlayerDelegate(std::weak_ptr<ZVNormalPlayerViewDelegate> d) { playerDelegate_ = std::move(d); }
  const platform::ErrorPtr& error() const { return error_; }
  const platform::ErrorPtr& rendererFailedError() const { return rendererFailedError_; }
  const platform::gpu::DevicePtr& device() const { return device_; }
  std::shared_ptr<ZVRenderer> renderer() const { return renderer_.load(); }
  const std::shared_ptr<ZVRendererMetalLayer>& metalLayer() const { return metalLayer_; }
  // Loads a strong reference, so the player stays alive for the caller even if another thread
  // replaces the field meanwhile. Load it once into a local for a whole step, since two calls may
  // return two different players. The same holds for renderer() and videoOutput().
  platform::media::PlayerPtr masterPlayer() const { return masterPlayer_.load(); }
  std::shared_ptr<platform::media::PlayerItemVideoOutput> videoOutput() const { return videoOutput_.load(); }
  const platform::media::DisplayLinkPtr& macDisplayLink() const { return macDisplayLink_; }
  // Code already running on this queue must not enter it again: a nested synchronous call on a
  // serial queue waits for itself forever. A method that enters the queue therefore cannot be
  // called from inside another one's block.
  const platform::DispatchQueuePtr& pixelBufferSerialQueue() const { return pixelBufferSerialQueue_; }
  const platform::DispatchQueuePtr& videoOutputQueue() const { return videoOutputQueue_; }
  const TimeObserver& timeObserver() const { return timeObserver_; }
  const std::shared_ptr<platform::DispatchTimer>& trimEndTimer() const { return endTrigger_.timer(); }
  // Keeps its last value after the trigger is cleared, because clear() drops the timer but not the
  // time. After a trim end of 12 s is cleared this still returns 12 s, so ask trimEndTimer()
  // whether a trigger exists.
  Time trimEndTimerTime() const { return endTrigger_.time(); }
  // chaseSeek_ is used without a null check here and in isSeeking(), so it must have been created
  // before either is called.
  Time chaseTime() const { return chaseSeek_->chaseTime(); }
  bool isSeeking() const { return chaseSeek_->isSeeking(); }
  bool isPlaying() const { return isPlaying_; }
  bool touchingScrubber() const { return touchingScrubber_; }
  bool seekingDuringTouchUpdate() const { return seekingDuringTouchUpdate_; }
  bool singleFrame() const { return singleFrame_; }
  bool cleanedUp() const { return cleanedUp_; }
  bool active() const { return active_; }
  // Turns true once every output has had a new frame for the same instant, and stays true through
  // pauses until the frame pull is reset.
  bool outputsWorking() const { return framePull_.outputsWorking(); }
  // Counts empty pulls only while outputsWorking() is false. It climbs to 29, and the next empty
  // pull asks for new outputs and puts it back to 0.
  int32_t failedCounter() const { return framePull_.failedCounter(); }
  bool readyToGrabPixelBuffers() const { return readyToGrabPixelBuffers_; }
  float frameRate() const { return frameRate_; }
  float isogDelay() const { return isogDelay_; }
  uint64_t deviceAspectRatio() const { return deviceAspectRatio_; }
  bool drawnFirstFrame() const { return drawnFirstFrame_; }
  bool playerReady() const { return playerReady_; }
  void setPlayerReady(bool ready) { playerReady_ = ready; }
  const platform::Value& options() const { return options_; }
  Time sampleTime() const;

 private:
  ZVNormalPlayerView() = default;
  // Needs a shared_ptr that already owns the view, so neither this nor weakSelf() can be used in
  // the constructor or the destructor.
  std::shared_ptr<ZVNormalPlayerView> self() { return std::static_pointer_cast<ZVNormalPlayerView>(shared_from_this()); }
  // For callbacks that are stored or run later. A strong capture in a hook, tick or handler that
  // the view itself owns would form a cycle and keep the view alive.
  std::weak_ptr<ZVNormalPlayerView> weakSelf() { return self(); }
  void assetSetupCompleted(const platform::ErrorPtr& error);
  ZVRendererSettings settingsFor(uint64_t outputProjection) const;
  bool isVideoProvider() const;
  bool isPhotoProvider() const;
  void observeItemStatus(platform::media::PlayerItemStatus status, const platform::media::PlayerItemPtr& item);

  platform::gpu::DevicePtr device_;
  // Shared with the frame loop's thread.
  std::atomic<std::shared_ptr<ZVRenderer>> renderer_;
  platform::DispatchQueuePtr videoOutputQueue_;
  std::atomic<bool> isPlaying_{false}, touchingScrubber_{false}, seekingDuringTouchUpdate_{false};
  // Shared because its seek completions hold it weakly: one that arrives after the last owner has
  // dropped it finds nothing and does nothing.
  std::shared_ptr<ZVPlayerChaseSeek> chaseSeek_;
  // ZVPlayerDisplayLink::setup() leaves a link that is already set as it is, so this must be
  // released before a new tick callback can take effect.
  platform::media::DisplayLinkPtr macDisplayLink_;

  // Not atomic, unlike the flags around it, so it must stay on the main thread.
  bool playerReady_ = false;
  std::atomic<bool> readyToGrabPixelBuffers_{false}, singleFrame_{false};
  // Has to be reset for a new set of outputs. Otherwise outputsWorking() keeps its true from the
  // old ones, and new outputs that deliver nothing are neither counted nor remade.
  ZVPlayerFramePull framePull_;
  bool cleanedUp_ = false;
  std::atomic<bool> active_{true}, drawnFirstFrame_{false};
  float frameRate_ = 0, isogDelay_ = 0;
  std::weak_ptr<ZVNormalPlayerViewDelegate> playerDelegate_;
  Provider assetProvider_;
  platform::ErrorPtr error_;
  std::atomic<platform::media::PlayerPtr> masterPlayer_;
  std::atomic<std::shared_ptr<platform::media::PlayerItemVideoOutput>> videoOutput_;
  std::optional<int32_t> correctNumberOfPixelBuffers_;
  platform::DispatchQueuePtr pixelBufferSerialQueue_;
  uint64_t playBackQualityLevel_ = kQualityNotChosen, currentRenderingQualityLevel_ = kQualityNotChosen;
  uint64_t outputProjection_ = 0;
  uint64_t deviceAspectRatio_ = 0;
  TimeObserver timeObserver_;
  platform::DispatchQueuePtr timeObserverDispatchQueue_;
  std::function<void(Time)> timeObserverBlock_;
  platform::Value options_;
  platform::ErrorPtr rendererFailedError_;
  std::atomic<int64_t> currentStatus_{NotReady};
  // Its destructor cancels the timer, so a trim trigger does not outlive the view.
  ZVPlayerEndTrigger endTrigger_;
  std::shared_ptr<ZVRendererMetalLayer> metalLayer_;
  std::unique_ptr<ZVRendererPunch> rendererPunch_;
  platform::Size workingTextureSize_, punchTextureSize_;
  Time timeObserverInterval_ = Time::invalid();

  // Guarded by pixelBufferSerialQueue_.
  std::shared_ptr<PixelBuffers> pixelBuffers_;
  Time sampleTime_ = Time::invalid();
  bool isNewPixelBuffers_ = false;

  // Observation of the player and its item.
  platform::media::Player::Token playerStatusToken_ = 0, rateToken_ = 0;
  platform::media::PlayerItem::Token itemStatusToken_ = 0;
  // The item that itemStatusToken_ belongs to, held because the player's current item may have
  // changed by the time the token has to be removed.
  platform::media::PlayerItemPtr observedItem_;
  platform::NotificationCenter::Token endToken_ = 0;
};
