// The flat player view's media player: making and tearing it down, following its status and
// rate, play and pause, the chase seek, the trim end-time trigger, the client's periodic time
// observer, time queries and frame steps.
#include "OmniraKit/AssetProviders/Files/ZVNormalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Players/ZVNormalPlayerView.h"

using platform::media::Player;
using platform::media::PlayerItem;
using platform::media::PlayerItemPtr;
using platform::media::PlayerItemStatus;
using platform::media::PlayerStatus;
using Time = ZVNormalPlayerView::Time;

void ZVNormalPlayerView::setupPlayer() {
  if (!isVideoProvider()) return;
  // The queue has to exist before createPlayer: an item that is ready at once attaches its output
  // during that call, and the output's delegate is set up with this queue.
  videoOutputQueue_ = platform::DispatchQueue::createSerial("com.zelvo.normalplayer.videooutputqueue");
  readyToGrabPixelBuffers_ = false;
  createPlayer();
}

void ZVNormalPlayerView::createPlayer() {
  const auto video = std::dynamic_pointer_cast<ZVNormalVideoAssetProvider>(assetProvider_);
  if (!video) return;
  framePull_.reset();
  const PlayerItemPtr item = PlayerItem::create(video->video());
  // The player is stored before any observer is added, because the callbacks read masterPlayer_:
  // playerIsReady ignores the news without it, and a new output is attached to its current item.
  masterPlayer_.store(Player::create(item));
  masterPlayer_.load()->setAutomaticallyWaitsToMinimizeStalling(false);
  // The observers hold weak references only. The view owns the player, so a strong capture in a
  // callback kept by the player would form a cycle and neither would be freed.
  std::weak_ptr<ZVNormalPlayerView> weak = weakSelf();
  std::weak_ptr<Player> weakPlayer = masterPlayer_.load();
  playerStatusToken_ = masterPlayer_.load()->addStatusObserver([weak, weakPlayer](PlayerStatus status) {
    const auto self = weak.lock();
    const auto player = weakPlayer.lock();
    if (self && player && status == PlayerStatus::ReadyToPlay) self->playerIsReady(player);
  });
  // The item is kept beside its token so that the observer is later removed from the item it was
  // added to, whatever the player's current item is by then.
  observedItem_ = item;
  std::weak_ptr<PlayerItem> weakItem = item;
  itemStatusToken_ = item->addStatusObserver([weak, weakItem](PlayerItemStatus status) {
    const auto self = weak.lock();
    const auto observed = weakItem.lock();
    if (self && observed) self->observeItemStatus(status, observed);
  });
  rateToken_ = masterPlayer_.load()->addRateObserver([weak](float) {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto delegate = self->playerDelegate_.lock()) delegate->rateChanged(self->rate());
  });
  endToken_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(platform::media::kPlayerItemDidPlayToEndTimeNotification), item,
      [weak](const platform::Notification&) {
        if (const auto self = weak.lock()) self->playerItemDidReachEnd();
      });
}

void ZVNormalPlayerView::observeItemStatus(PlayerItemStatus status, const PlayerItemPtr& item) {
  if (status == PlayerItemStatus::Failed) {
    updateStatus(Failed);
  } else if (status == PlayerItemStatus::ReadyToPlay) {
    // The item may be ready before any output is attached (it is, when it reports at once): the
    // output goes on first, and the frame loop starts either way.
    if (item->outputs().empty()) setupVideoOutputForPlayerItem(item);
    setupDisplayLink();
  }
}

void ZVNormalPlayerView::tearDownPlayers() {
  // The trigger is cleared while the player is still there, since clearing it needs the player's
  // timebase.
  clearEndTimeTrigger();
  if (videoOutput_.load()) {
    videoOutput_.load()->setDelegate({}, nullptr);
    if (masterPlayer_.load())
      if (const auto item = masterPlayer_.load()->currentItem()) item->removeOutput(videoOutput_.load());
  }
  if (endToken_) platform::NotificationCenter::defaultCenter().removeObserver(endToken_);
  endToken_ = 0;
  if (masterPlayer_.load()) {
    // The rate, item and status observers come off before the pause and the item removal below, so
    // that tearing down does not reach the client as a rate change or a new status.
    if (rateToken_) masterPlayer_.load()->removeRateObserver(rateToken_);
    rateToken_ = 0;
    if (observedItem_ && itemStatusToken_) observedItem_->removeStatusObserver(itemStatusToken_);
    if (playerStatusToken_) masterPlayer_.load()->removeStatusObserver(playerStatusToken_);
    itemStatusToken_ = playerStatusToken_ = 0;
    observedItem_.reset();
    if (timeObserver_) masterPlayer_.load()->removeTimeObserver(timeObserver_);
    masterPlayer_.load()->pause();
    masterPlayer_.load()->replaceCurrentItemWithPlayerItem(nullptr);
  }
  masterPlayer_.store(nullptr);
  videoOutput_.store(nullptr);
  // The seek state and the play and scrub flags belong to the player just dropped. Left set, they
  // could make a later endOfSeek start the next player.
  chaseSeek_->reset();
  isPlaying_ = false;
  touchingScrubber_ = false;
  seekingDuringTouchUpdate_ = false;
}

void ZVNormalPlayerView::resetPlayers() {
  tearDownPlayers();
  createPlayer();
}

void ZVNormalPlayerView::playerIsReady(const platform::media::PlayerPtr&) {
  // A ready report that arrives after the player was torn down is dropped here.
  if (masterPlayer_.load()) updateStatus(Ready);
}

void ZVNormalPlayerView::playerItemDidReachEnd() {
  if (const auto delegate = playerDelegate_.lock()) delegate->playerItemDidReachEnd();
}

void ZVNormalPlayerView::play() {
  const bool running = masterPlayer_.load() && masterPlayer_.load()->rate() > 0;
  if (currentStatus_ != Ready) return;
  // During a seek only the wish to play is recorded. endOfSeek calls play again once no seek is
  // left, and that call starts the player.
  if (chaseSeek_->isSeeking()) {
    isPlaying_ = true;
    return;
  }
  if (running) return;
  const auto item = masterPlayer_.load() ? masterPlayer_.load()->currentItem() : nullptr;
  playAtCMTime(item ? item->currentTime() : Time::zero(), 1.0f);
}

// Ties the item time to the present host clock, so playback runs from `time` as of now. The
// quality check comes first, so that a renderer at another level is rebuilt before frames flow; at
// an unchanged level it does nothing. isPlaying_ is set even when there is no player to start.
void ZVNormalPlayerView::playAtCMTime(Time time, float rate) {
  if (masterPlayer_.load() && ZVSphericalUtilities::checkSupportLevelForDevice() == 2)
    resetRendererForQualityLevel(playBackQualityLevel_);
  isPlaying_ = true;
  if (isVideoProvider() && masterPlayer_.load())
    masterPlayer_.load()->setRate(rate, time, platform::Clock::current()->now());
}

void ZVNormalPlayerView::pause() {
  // Unlike delegatePause, a client's pause on a view that is not playing does nothing, so no
  // needless seek is started.
  if (!isPlaying_) return;
  isPlaying_ = false;
  pauseInternal();
}

void ZVNormalPlayerView::delegatePause() {
  isPlaying_ = false;
  pauseInternal();
}

// Pausing is a chase seek to the time already showing. Both callers clear isPlaying_ first,
// otherwise endOfSeek would start playback again as soon as that seek finished.
void ZVNormalPlayerView::pauseInternal() {
  if (!masterPlayer_.load()) return;
  const auto item = masterPlayer_.load()->currentItem();
  stopPlayingAndSeekSmoothlyToTime(item ? item->currentTime() : masterPlayer_.load()->currentTime());
}

void ZVNormalPlayerView::delegateRateChange(float rate) {
  if (const auto delegate = playerDelegate_.lock()) delegate->rateChanged(rate);
}

void ZVNormalPlayerView::seekToTime(Time time) {
  // isPlaying_ is left as it was, so a view that was playing resumes from the new time through
  // endOfSeek.
  if (masterPlayer_.load()) stopPlayingAndSeekSmoothlyToTime(time);
}

void ZVNormalPlayerView::stopPlayingAndSeekSmoothlyToTime(Time time) { chaseSeek_->stopPlayingAndSeekSmoothlyToTime(time); }

void ZVNormalPlayerView::trySeekToChaseTime() { chaseSeek_->trySeekToChaseTime(); }

void ZVNormalPlayerView::actuallySeekToTime() { chaseSeek_->actuallySeekToTime(); }

void ZVNormalPlayerView::seekToCMTime(Time time, std::function<void()> completion) {
  chaseSeek_->seekToCMTime(time, std::move(completion));
}

void ZVNormalPlayerView::endOfSeek() {
  // Playback resumes only when no further seek is under way, the client still wants to play and
  // the view is active. Going through play() repeats its status check.
  if (!chaseSeek_->isSeeking() && isPlaying_ && active_) play();
  if (seekingDuringTouchUpdate_) {
    seekingDuringTouchUpdate_ = false;
    touchingScrubber_ = false;
  }
}

void ZVNormalPlayerView::startedTouchingScrubber() {
  seekingDuringTouchUpdate_ = false;
  touchingScrubber_ = true;
}

void ZVNormalPlayerView::stoppedTouchingScrubber() {
  // Letting go during a seek does not end the touch at once: touchingScrubber_ stays true until
  // endOfSeek sees seekingDuringTouchUpdate_ and clears both. Without a seek there is nothing to
  // wait for.
  if (chaseSeek_->isSeeking())
    seekingDuringTouchUpdate_ = true;
  else
    touchingScrubber_ = false;
}

void ZVNormalPlayerView::trimTimeUpdated(Time time, bool forTrimPosition) {
  // An update for the trim position leaves the end trigger where it is; other updates move it.
  if (!forTrimPosition) updateEndTimeTriggerWithTime(time);
}

void ZVNormalPlayerView::updateEndTimeTriggerWithTime(Time time) {
  // The trigger is set against the timebase of the current player, so it belongs to that player
  // and tearDownPlayers has to clear it before letting the player go.
  endTrigger_.update(ZVPlayerEndTrigger::timebaseOf(masterPlayer_.load()), time,
                     ZVPlayerEndTrigger::trimEndHandler(weakSelf()));
}

void ZVNormalPlayerView::clearEndTimeTrigger() { endTrigger_.clear(ZVPlayerEndTrigger::timebaseOf(masterPlayer_.load())); }

ZVNormalPlayerView::TimeObserver ZVNormalPlayerView::addPeriodicTimeObserverForInterval(
    Time interval, platform::DispatchQueuePtr queue, std::function<void(Time)> block) {
  // One observer is held at a time. A second request gets null and leaves the first untouched
  // until removeTimeObserver is called with the token returned here.
  if (timeObserver_) return nullptr;
  timeObserverDispatchQueue_ = queue;
  timeObserverBlock_ = block;
  timeObserverInterval_ = interval;
  if (masterPlayer_.load()) timeObserver_ = masterPlayer_.load()->addPeriodicTimeObserverForInterval(interval, queue, block);
  return timeObserver_;
}

void ZVNormalPlayerView::removeTimeObserver(const TimeObserver& observer) {
  // Only the stored observer is forgotten: dropping the token for another object would leave the
  // real observer firing with nothing left to remove it by.
  if (!observer || observer != timeObserver_) return;
  if (masterPlayer_.load()) masterPlayer_.load()->removeTimeObserver(observer);
  timeObserver_.reset();
  timeObserverBlock_ = nullptr;
  timeObserverDispatchQueue_.reset();
}

Time ZVNormalPlayerView::currentTime() const { return masterPlayer_.load() ? masterPlayer_.load()->currentTime() : Time::zero(); }

float ZVNormalPlayerView::rate() const { return masterPlayer_.load() ? masterPlayer_.load()->rate() : 0.0f; }

// Like currentTime, this answers zero rather than an invalid time when there is nothing to ask.
Time ZVNormalPlayerView::duration() const {
  const auto item = masterPlayer_.load() ? masterPlayer_.load()->currentItem() : nullptr;
  return item ? item->duration() : Time::zero();
}

void ZVNormalPlayerView::setVolume(float volume) {
  if (masterPlayer_.load()) masterPlayer_.load()->setVolume(volume);
}

void ZVNormalPlayerView::stepByCount(int64_t count, bool) {
  if (count == 0 || !masterPlayer_.load()) return;
  if (const auto item = masterPlayer_.load()->currentItem()) item->stepByCount(count);
}
