// The spherical player view's media players: one player per video track of the layout (one, or
// a pair that must stay frame-aligned), their outputs and observations, pairing and its bounded
// rebuilds, play and pause, the chase seek over every player, the trim trigger, the one periodic
// time observer (on the keyframing player, the master player or the photo clock), time queries,
// frame steps and the active state.
#include <cmath>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"
#include "platform/dispatch/DispatchQueue.h"

using platform::media::Player;
using platform::media::PlayerItem;
using platform::media::PlayerItemPtr;
using platform::media::PlayerItemStatus;
using platform::media::PlayerItemVideoOutput;
using platform::media::PlayerStatus;
using Time = ZVSphericalPlayerView::Time;
using PlayerPtr = ZVSphericalPlayerView::PlayerPtr;

// ---- Making and tearing down the players ----

void ZVSphericalPlayerView::makePlaybackPieces() {
  // Both helpers are made together, so testing one covers the pair. Their callbacks hold the view
  // weakly, because the view owns the helpers and a strong capture would keep it alive for good.
  if (chaseSeek_) return;
  std::weak_ptr<ZVSphericalPlayerView> weak = weakSelf();
  // The seeker asks for the players at call time, so it follows a rebuild without being told. The
  // second callback hears of each finished seek, and the third passes a retry to the keyframing
  // player.
  chaseSeek_ = ZVPlayerChaseSeek::create({[weak] {
                                            const auto self = weak.lock();
                                            return self ? self->layoutPlayers() : ZVPlayerChaseSeek::Players{};
                                          },
                                          [weak] {
                                            if (const auto self = weak.lock()) self->endOfSeek();
                                          },
                                          [weak] {
                                            const auto self = weak.lock();
                                            if (const auto keyframing = self ? self->keyframingPlayer() : nullptr)
                                              keyframing->trySeekToChaseTime();
                                          }});
  // The first callback runs when the players are ready, the second when they aren't ready in time
  // and must be rebuilt, and the third gives up and marks the view as failed.
  pairReadiness_ = ZVPlayerPairReadiness::create({[weak] {
                                                    const auto self = weak.lock();
                                                    if (!self) return;
                                                    if (const auto keyframing = self->keyframingPlayer()) {
                                                      // The keyframing player owns time: the view
                                                      // lands on its media time, then is ready.
                                                      self->keyframeRestartSeek_ = true;
                                                      // The view isn't marked ready here. The seek started
                                                      // below ends in endOfSeek(), which consumes
                                                      // keyframeRestartSeek_ and only then reports Ready,
                                                      // so the flag has to be set before the seek begins.
                                                      self->chaseSeek_->setChaseTime(
                                                          keyframing->mediaTimeForCurrentTime());
                                                      self->actuallySeekToTime();
                                                    } else {
                                                      self->updateStatus(Ready);
                                                    }
                                                  },
                                                  [weak] {
                                                    if (const auto self = weak.lock()) self->pairNotReadyInTime();
                                                  },
                                                  [weak] {
                                                    if (const auto self = weak.lock()) self->updateStatus(Failed);
                                                  }});
}

bool ZVSphericalPlayerView::isVideoMedia() const { return videoProvider() != nullptr; }

void ZVSphericalPlayerView::setupPlayers() {
  // A photo has no players and leaves at once. For a video, pairReadiness_ is used below without a
  // null test, so makePlaybackPieces() has to have run before.
  if (!isVideoMedia()) return;
  // Made before the players, because an item can report ready as soon as it is observed, and its
  // output is given this queue.
  videoOutputQueue_ = platform::DispatchQueue::createSerial("com.zelvo.sphericalplayer.videooutputqueue");
  readyToGrabPixelBuffers_ = false;
  // A new movie: its players start with no rebuilds behind them.
  pairReadiness_->restart(0);
  createPlayers();
}

void ZVSphericalPlayerView::makePlayer(PlayerSlot slot,
                                       const std::shared_ptr<platform::media::MutableComposition>& asset) {
  // A track the provider has no movie for gets no player: a pair missing one never gets ready and
  // ends in a failure after its rebuilds.
  if (!asset) return;
  // playAtCMTime() starts the players at a set host instant. As with AVPlayer, such a start needs
  // the automatic waiting switched off.
  players_[slot].player = Player::create(PlayerItem::create(asset));
  players_[slot].player->setAutomaticallyWaitsToMinimizeStalling(false);
}

void ZVSphericalPlayerView::createPlayers() {
  const auto video = videoProvider();
  if (!video) return;
  // Plans the layout from the provider's buffers and projection, then makes the players, then
  // attaches the observers. It doesn't remove earlier ones, so a rebuild has to go through
  // tearDownPlayers() first, as resetPlayers() does.
  framePull_.reset();
  const TrackPlan plan = trackPlanFor(video->numberOfBuffers(), video->assetProjection());
  playerPlan_ = plan;
  // Sets how many players must report through memberReady() before the view can become ready.
  pairReadiness_->reset(plan.layout == TrackLayout::Single ? 1 : 2);
  const auto composition = [&](TrackAsset asset) {
    switch (asset) {
      case TrackAsset::Stitched: return video->stitchedVideo();
      case TrackAsset::Front: return video->frontVideo();
      case TrackAsset::Back: return video->backVideo();
      case TrackAsset::Top: return video->topVideo();
      case TrackAsset::Bottom: return video->bottomVideo();
    }
    // Reached only for an asset value outside the cases above. makePlayer() takes the null and
    // makes no player.
    return ZVSphericalVideoAssetProvider::CompositionPtr{};
  };
  // The slots stand in the same order as the plan's assets, and the first one becomes the master.
  // The members of a pair must be neighbours in PlayerSlot, since other methods find the second
  // one as first + 1.
  std::vector<PlayerSlot> slots;
  if (plan.layout == TrackLayout::Single)
    slots = {kSingle};
  else if (plan.layout == TrackLayout::DualEAC)
    slots = {kTop, kBottom};
  else
    slots = {kFront, kBack};
  for (size_t i = 0; i < slots.size(); ++i) makePlayer(slots[i], composition(plan.assets[i]));
  masterPlayer_.store(players_[slots.front()].player);

  std::weak_ptr<ZVSphericalPlayerView> weak = weakSelf();
  for (const PlayerSlot slot : slots) {
    PlayerHolder& holder = players_[slot];
    if (!holder.player) continue;
    std::weak_ptr<Player> weakPlayer = holder.player;
    // The callback is stored on the player itself, so it holds that player weakly, or the player
    // would keep itself alive. Only readiness is taken from here; failures are caught through the
    // item's status.
    holder.statusToken = holder.player->addStatusObserver([weak, weakPlayer](PlayerStatus status) {
      const auto self = weak.lock();
      const auto player = weakPlayer.lock();
      if (self && player && status == PlayerStatus::ReadyToPlay) self->playerIsReady(player);
    });
    // The item is kept so that teardown removes the token from the very item it was added to, even
    // if the player holds another by then.
    holder.observedItem = holder.player->currentItem();
    if (!holder.observedItem) continue;
    std::weak_ptr<PlayerItem> weakItem = holder.observedItem;
    holder.itemStatusToken = holder.observedItem->addStatusObserver([weak, weakItem](PlayerItemStatus status) {
      const auto self = weak.lock();
      const auto item = weakItem.lock();
      if (self && item) self->observeItemStatus(status, item);
    });
  }
  const PlayerPtr master = masterPlayer_.load();
  if (!master) return;
  // The value delivered is ignored in favour of rate(), so that in keyframe mode the client hears
  // the keyframing player's rate and not the master's.
  rateToken_ = master->addRateObserver([weak](float) {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto delegate = self->playerDelegate_.lock()) delegate->rateChanged(self->rate());
  });
  // Bound to the master's item alone, so a pair reports one end of the media and not two.
  endToken_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(platform::media::kPlayerItemDidPlayToEndTimeNotification), master->currentItem(),
      [weak](const platform::Notification&) {
        if (const auto self = weak.lock()) self->playerItemDidReachEnd();
      });
}

void ZVSphericalPlayerView::observeItemStatus(PlayerItemStatus status, const PlayerItemPtr& item) {
  if (status == PlayerItemStatus::Failed) {
    // One failed item fails the whole view, even if the other half of a pair is sound.
    updateStatus(Failed);
  } else if (status == PlayerItemStatus::ReadyToPlay) {
    // An item reports ready when it is observed, before any output is attached: the output goes
    // on first, and the display link follows once every item of the layout has one.
    if (item->outputs().empty()) setupVideoOutputForPlayerItem(item);
    setupDisplayLinkCheck();
  }
}

bool ZVSphericalPlayerView::firstOfPair(PlayerSlot first) const {
  if (!playerPlan_) return false;
  // Meant for kFront or kTop. Any slot other than kFront is answered as if kTop had been asked
  // about.
  return first == kFront ? playerPlan_->layout == TrackLayout::DualFisheye : playerPlan_->layout == TrackLayout::DualEAC;
}

std::vector<PlayerPtr> ZVSphericalPlayerView::layoutPlayers() const {
  std::vector<PlayerPtr> all;
  // A plan fills one layout's slots, so this gives one player or two, and the first of a pair
  // comes before its partner. Empty slots are skipped, so the result is also empty for a photo.
  for (const PlayerSlot slot : {kSingle, kTop, kBottom, kFront, kBack})
    if (players_[slot].player) all.push_back(players_[slot].player);
  return all;
}

void ZVSphericalPlayerView::setupVideoOutputForPlayerItem(const PlayerItemPtr& item) {
  if (!playerPlan_) return;
  PlayerSlot slot = kSingle;
  if (playerPlan_->layout != TrackLayout::Single) {
    const PlayerSlot first = playerPlan_->layout == TrackLayout::DualEAC ? kTop : kFront;
    const PlayerPtr& firstPlayer = players_[first].player;
    // An item that isn't the first player's is taken to be the second's. In a DualEAC layout the
    // item of kTop finds kTop, and any other one finds kTop + 1, which is kBottom.
    slot = firstPlayer && firstPlayer->currentItem() == item ? first : static_cast<PlayerSlot>(first + 1);
  }
  const PlayerPtr& player = players_[slot].player;
  if (!player) return;
  if (device_) player->setPreferredVideoDecoderGPURegistryID(reinterpret_cast<uintptr_t>(device_.get()));
  platform::Value attributes;
  // Without a pixel format in the plan the attributes stay an empty value, and the output is
  // created with no format asked for.
  if (playerPlan_->pixelFormat) {
    platform::Dictionary dictionary;
    dictionary[platform::Value("PixelFormatType")] = platform::Value(*playerPlan_->pixelFormat);
    attributes = platform::Value(std::move(dictionary));
  }
  auto output = PlayerItemVideoOutput::create(std::move(attributes));
  output->setDelegate({}, videoOutputQueue_);
  players_[slot].output.store(output);
  if (const PlayerItemPtr current = player->currentItem()) current->addOutput(output);
}

void ZVSphericalPlayerView::setupDisplayLinkCheck() {
  // Runs after each item becomes ready. In a pair the first item's call finds the other item
  // without an output and returns, and the second item's call gets through. A single player goes
  // straight on.
  if (playerPlan_ && playerPlan_->layout != TrackLayout::Single) {
    const PlayerSlot first = playerPlan_->layout == TrackLayout::DualEAC ? kTop : kFront;
    for (const PlayerSlot slot : {first, static_cast<PlayerSlot>(first + 1)}) {
      const PlayerPtr& player = players_[slot].player;
      const PlayerItemPtr item = player ? player->currentItem() : nullptr;
      if (!item || item->outputs().empty()) return;
    }
  }
  setupDisplayLink();
}

void ZVSphericalPlayerView::tearDownPlayers() {
  // Has to come first: the trigger is cleared on the master player's timebase, and masterPlayer_
  // is emptied further down.
  clearEndTimeTrigger();
  // Outputs come off while the players still hold their items. The second loop swaps each item for
  // null, after which currentItem() could no longer lead to it.
  for (const PlayerSlot slot : {kFront, kBack, kTop, kBottom, kSingle}) {
    const OutputPtr output = players_[slot].output.load();
    if (!output) continue;
    output->setDelegate({}, nullptr);
    if (const PlayerPtr& player = players_[slot].player)
      if (const auto item = player->currentItem()) item->removeOutput(output);
  }
  // A zero token means nothing is registered. Each token is zeroed once used, so a second teardown
  // in a row removes nothing twice.
  if (endToken_) platform::NotificationCenter::defaultCenter().removeObserver(endToken_);
  endToken_ = 0;
  if (const PlayerPtr master = masterPlayer_.load()) {
    if (rateToken_) master->removeRateObserver(rateToken_);
    // The client's observer lives on the master player: it goes with it.
    if (timeObserver_ && !keyframingPlayer()) master->removeTimeObserver(timeObserver_);
  }
  rateToken_ = 0;
  // Status observers are removed before the player is paused and its item replaced, so those
  // changes don't come back as reports of readiness or failure.
  for (const PlayerSlot slot : {kFront, kBack, kTop, kBottom, kSingle}) {
    PlayerHolder& holder = players_[slot];
    if (holder.observedItem && holder.itemStatusToken) holder.observedItem->removeStatusObserver(holder.itemStatusToken);
    if (holder.player) {
      if (holder.statusToken) holder.player->removeStatusObserver(holder.statusToken);
      holder.player->pause();
      holder.player->replaceCurrentItemWithPlayerItem(nullptr);
    }
    holder.statusToken = 0;
    holder.itemStatusToken = 0;
    holder.observedItem.reset();
  }
  masterPlayer_.store(nullptr);
  for (PlayerHolder& holder : players_) {
    holder.output.store(nullptr);
    holder.player.reset();
  }
  // Tested for null because a teardown may come before makePlaybackPieces().
  if (pairReadiness_) pairReadiness_->reset(0);
  if (chaseSeek_) chaseSeek_->reset();
  // Seeks under way are dropped with the players, so flags waiting for endOfSeek() must not be
  // left over. A stale keyframeRestartSeek_, for example, would report Ready at the end of the
  // next movie's first seek.
  isPlaying_ = false;
  touchingScrubber_ = false;
  seekingDuringTouchUpdate_ = false;
  keyframeUpdate_ = false;
  keyframeTap_ = false;
  keyframeSeek_ = false;
  keyframeRestartSeek_ = false;
}

void ZVSphericalPlayerView::resetPlayers() {
  // Rebuilds the players of the same movie. The output queue from setupPlayers() is used again,
  // and pairReadiness_ isn't restarted as it is for a new movie.
  tearDownPlayers();
  createPlayers();
}

void ZVSphericalPlayerView::pairNotReadyInTime() { resetPlayers(); }

// ---- Status and the end of the media ----

void ZVSphericalPlayerView::playerIsReady(const PlayerPtr& player) {
  if (!player || !playerPlan_) return;
  if (playerPlan_->layout == TrackLayout::Single) {
    // A lone player is always member 0. In a pair the first slot's player is member 0, and any
    // other player counts as member 1.
    if (players_[kSingle].player) pairReadiness_->memberReady(0);
    return;
  }
  const PlayerSlot first = playerPlan_->layout == TrackLayout::DualEAC ? kTop : kFront;
  pairReadiness_->memberReady(players_[first].player == player ? 0 : 1);
}

void ZVSphericalPlayerView::playerItemDidReachEnd() {
  // In keyframe mode the keyframing player owns time, so the end of the media isn't taken as the
  // end of the clip.
  if (!keyframingPlayer()) playerItemDidReachEndInternal();
}

void ZVSphericalPlayerView::playerItemDidReachEndInternal() {
  // A recording that runs into the end of the media has reached its end.
  uint64_t recording = 1;
  // Moves the status only from 1 to 2 and leaves any other value as it is. The local is needed
  // because a failed exchange writes the value it found back into it.
  framoraStatus_.compare_exchange_strong(recording, 2);
  if (const auto delegate = playerDelegate_.lock()) delegate->playerItemDidReachEnd();
}

// ---- Playback ----

void ZVSphericalPlayerView::play() {
  if (const auto keyframing = keyframingPlayer())
    keyframing->play();
  else
    playInternal();
}

void ZVSphericalPlayerView::pause() {
  if (const auto keyframing = keyframingPlayer()) {
    keyframing->pause();
    return;
  }
  // Tests the wish to play, not the players' rate, so a play that is still waiting for a seek to
  // finish can be called off too.
  if (!isPlaying_) return;
  // Cleared before pauseInternal(), since a video pauses by seeking and endOfSeek() starts
  // playback again if the flag is still set.
  isPlaying_ = false;
  pauseInternal();
}

void ZVSphericalPlayerView::seekToTime(Time time) {
  if (const auto keyframing = keyframingPlayer()) {
    // Set before the seek starts, because endOfSeek() consumes it to ask for a keyframe update.
    keyframeSeek_ = keyframing->isPresentationTimeInsideSection(time);
    keyframing->seekToTime(time);
  } else {
    seekToTimeInternal(time);
  }
}

Time ZVSphericalPlayerView::currentTime() const {
  // Looks to the keyframing player, then the master player, then the photo clock. The first gives
  // presentation time and the second media time, so the two can differ for the same frame.
  if (const auto keyframing = keyframingPlayer()) return keyframing->currentTime();
  if (const PlayerPtr master = masterPlayer_.load()) {
    const Time time = master->currentTime();
    return time.isValid() ? time : Time::zero();
  }
  if (photoMotionTimebase_) return getCurrentPhotoMotionTimebaseTime(photoMotionTimebase_);
  return Time::zero();
}

Time ZVSphericalPlayerView::getCurrentPhotoMotionTimebaseTime(const platform::media::TimebasePtr& timebase) const {
  if (!timebase) return Time::zero();
  const Time time = timebase->time();
  // Reads past the motion's end are held at the end, as the timebase isn't stopped here: with a
  // 10-second map, a clock at 12 seconds reads 10. Without a map the raw time is returned.
  if (framoraMotionMap_) {
    const Time end = framoraMotionMap_->timeRange().duration;
    if (time >= end) return end;
  }
  return time;
}

void ZVSphericalPlayerView::playInternal() {
  // Stays true only if each player, and the photo clock if there is one, is moving. If one half of
  // a pair has stopped, this turns false and both are started again together. With no player and
  // no clock it stays true, and the method ends without starting anything.
  bool running = true;
  for (const PlayerPtr& player : layoutPlayers()) running = running && player->rate() > 0;
  if (photoMotionTimebase_ && !(photoMotionTimebase_->rate() > 0)) running = false;
  // A play asked for before the view is ready is dropped, and isPlaying_ isn't set for later.
  if (currentStatus_ != Ready) return;
  // Starting now would disturb the seek. The wish is noted instead, and endOfSeek() calls play()
  // once no seek is left.
  if (chaseSeek_->isSeeking()) {
    isPlaying_ = true;
    return;
  }
  if (running) return;
  Time start = Time::zero();
  if (const PlayerPtr master = masterPlayer_.load()) {
    // The master's position is used for the whole layout, which brings a pair back onto the same
    // time.
    if (const auto item = master->currentItem()) start = item->currentTime();
  } else if (photoMotionTimebase_) {
    start = getCurrentPhotoMotionTimebaseTime(photoMotionTimebase_);
  }
  playAtCMTime(start, 1.0f);
}

void ZVSphericalPlayerView::playAtCMTime(const Time& time, float rate) {
  if (masterPlayer_.load() && ZVSphericalUtilities::checkSupportLevelForDevice() == 2)
    resetRendererForQualityLevel(playBackQualityLevel_);
  isPlaying_ = true;
  if (!isVideoMedia()) {
    if (photoMotionTimebase_) {
      photoMotionTimebase_->setTime(time);
      photoMotionTimebase_->setRate(rate);
      // A timebase has no rate observer here, so the client is told by hand. For players the
      // observer on the master does it.
      delegateRateChange(rate);
    }
    return;
  }
  if (playerPlan_ && playerPlan_->layout != TrackLayout::Single) {
    // Half a pair isn't started alone.
    const PlayerSlot first = playerPlan_->layout == TrackLayout::DualEAC ? kTop : kFront;
    if (!players_[first].player || !players_[first + 1].player) return;
  }
  // One host instant for every player, so that a pair starts together.
  const auto hostTime = platform::Clock::current()->now();
  for (const PlayerPtr& player : layoutPlayers()) player->setRate(rate, time, hostTime);
}

void ZVSphericalPlayerView::pauseInternal() {
  if (const PlayerPtr master = masterPlayer_.load()) {
    const auto item = master->currentItem();
    // A video is paused by a seek to where the master stands, which goes over every player of the
    // layout and so leaves a pair on one time. A photo only needs its clock stopped, and the
    // client told.
    stopPlayingAndSeekSmoothlyToTime(item ? item->currentTime() : master->currentTime());
  } else if (photoMotionTimebase_) {
    photoMotionTimebase_->setRate(0);
    delegateRateChange(0);
  }
}

void ZVSphericalPlayerView::delegatePause() {
  // Unlike pause(), this doesn't route to the keyframing player, so a call made from that player
  // won't come back to it. It also pauses whether or not isPlaying_ was set.
  isPlaying_ = false;
  pauseInternal();
}

void ZVSphericalPlayerView::seekToTimeInternal(const Time& time) {
  // A photo's clock is simply set: there is no chase, and endOfSeek() isn't called. The time isn't
  // limited here, since getCurrentPhotoMotionTimebaseTime() limits it on reading.
  if (masterPlayer_.load())
    stopPlayingAndSeekSmoothlyToTime(time);
  else if (photoMotionTimebase_)
    photoMotionTimebase_->setTime(time);
}

void ZVSphericalPlayerView::delegateRateChange(float rate) {
  if (const auto delegate = playerDelegate_.lock()) delegate->rateChanged(rate);
}

void ZVSphericalPlayerView::stopPlayingAndSeekSmoothlyToTime(Time time) {
  chaseSeek_->stopPlayingAndSeekSmoothlyToTime(time);
}

void ZVSphericalPlayerView::trySeekToChaseTime() { chaseSeek_->trySeekToChaseTime(); }

void ZVSphericalPlayerView::actuallySeekToTime() { chaseSeek_->actuallySeekToTime(); }

void ZVSphericalPlayerView::seekToCMTime(Time time, std::function<void()> completion) {
  chaseSeek_->seekToCMTime(time, std::move(completion));
}

void ZVSphericalPlayerView::endOfSeek() {
  // Each flag is taken and cleared in one step, so one finished seek uses it up and a second one
  // close behind doesn't act on it again.
  if (keyframeTap_.exchange(false)) keyframeUpdate_ = true;
  if (keyframeSeek_.exchange(false)) keyframeUpdate_ = true;
  if (keyframeRestartSeek_.exchange(false)) updateStatus(Ready);
  // The keyframing player decides for itself what follows a seek. Without one, playback resumes
  // only if it is still wanted, the view is active and no newer seek has begun.
  if (const auto keyframing = keyframingPlayer())
    keyframing->endOfSeek();
  else if (!chaseSeek_->isSeeking() && isPlaying_ && active_)
    play();
  // Carries out the release that stoppedTouchingScrubber() put off.
  if (seekingDuringTouchUpdate_.exchange(false)) touchingScrubber_ = false;
}

void ZVSphericalPlayerView::startedTouchingScrubber() {
  // Cancels a release still pending from the last touch. If the scrubber is let go in mid-seek and
  // grabbed again, the old seek's end would otherwise mark it as untouched while it is held.
  seekingDuringTouchUpdate_ = false;
  touchingScrubber_ = true;
}

void ZVSphericalPlayerView::stoppedTouchingScrubber() {
  // While a seek runs the scrubber still counts as touched, so that camera changes before it lands
  // aren't reported to the client as the user's.
  if (chaseSeek_->isSeeking())
    seekingDuringTouchUpdate_ = true;
  else
    touchingScrubber_ = false;
}

void ZVSphericalPlayerView::trimTimeUpdated(Time time, bool forTrimPosition) {
  // Without a keyframing player only an actual trim end matters, and it sets the end trigger. A
  // call for the trim position is then ignored.
  if (const auto keyframing = keyframingPlayer())
    keyframing->trimTimeUpdated(time, forTrimPosition);
  else if (!forTrimPosition)
    updateEndTimeTriggerWithTime(time);
}

void ZVSphericalPlayerView::trimTimesCleared() {
  if (const auto keyframing = keyframingPlayer())
    keyframing->trimTimesCleared();
  else
    clearEndTimeTrigger();
}

void ZVSphericalPlayerView::setVolume(float volume) {
  // Only the master's volume is set. The second player of a pair is left as it is.
  if (const PlayerPtr master = masterPlayer_.load()) master->setVolume(volume);
}

bool ZVSphericalPlayerView::updateEasing(uint64_t easing, Time time) {
  const auto keyframing = keyframingPlayer();
  // Easing exists only with a keyframing player. Without one an update returns false, and
  // easingForTime() answers kNoEasing.
  return keyframing && keyframing->updateEasing(easing, time, nullptr);
}

uint64_t ZVSphericalPlayerView::easingForTime(Time time) const {
  const auto keyframing = keyframingPlayer();
  return keyframing ? keyframing->easingForPresentationTime(time) : kNoEasing;
}

void ZVSphericalPlayerView::updateEndTimeTriggerWithTime(Time time) {
  endTrigger_.update(ZVPlayerEndTrigger::timebaseOf(masterPlayer_.load()), time,
                     ZVPlayerEndTrigger::trimEndHandler(weakSelf()));
}

void ZVSphericalPlayerView::clearEndTimeTrigger() { endTrigger_.clear(ZVPlayerEndTrigger::timebaseOf(masterPlayer_.load())); }

// ---- The periodic time observer ----

ZVSphericalPlayerView::TimeObserver ZVSphericalPlayerView::addPeriodicTimeObserverForInterval(
    Time interval, platform::DispatchQueuePtr queue, std::function<void(Time)> block) {
  // One observer at a time: a second registration gets null until the first is removed.
  if (timeObserver_ || photoMotionPeriodicTimeObserver_) return nullptr;
  // Queue, block and interval are kept so that the observer can be registered again when another
  // player takes over the time.
  timeObserverDispatchQueue_ = queue;
  timeObserverBlock_ = block;
  timeObserverInterval_ = interval;
  if (const auto keyframing = keyframingPlayer()) {
    timeObserver_ = keyframing->addPeriodicTimeObserverForInterval(interval, queue, [block](const Time& t) {
      if (block) block(t);
    });
    return timeObserver_;
  }
  if (const PlayerPtr master = masterPlayer_.load()) {
    timeObserver_ = master->addPeriodicTimeObserverForInterval(interval, queue, block);
    return timeObserver_;
  }
  if (photoMotionTimebase_) {
    // Only the photo path fills in a missing queue, because photoTimeObserverMethod() does nothing
    // without one.
    if (!timeObserverDispatchQueue_) timeObserverDispatchQueue_ = platform::DispatchQueue::main();
    const double seconds = interval.seconds();
    // A zero or broken interval would fire without pause.
    if (!(seconds > 0) || !std::isfinite(seconds)) return nullptr;
    // The timer ticks on the main queue and each tick is passed on to the client's queue. The
    // first comes one interval after the start.
    auto timer = platform::DispatchTimer::create(platform::DispatchQueue::main());
    std::weak_ptr<ZVSphericalPlayerView> weak = weakSelf();
    timer->setHandler([weak] {
      if (const auto self = weak.lock()) self->photoTimeObserverMethod();
    });
    timer->schedule(platform::secondsToDuration(seconds), platform::secondsToDuration(seconds));
    timer->resume();
    photoMotionPeriodicTimeObserver_ = timer;
    return timer;
  }
  return nullptr;
}

void ZVSphericalPlayerView::photoTimeObserverMethod() {
  if (!timeObserverBlock_ || !timeObserverDispatchQueue_) return;
  std::weak_ptr<ZVSphericalPlayerView> weak = weakSelf();
  // The block is copied into the task, so a removal in the meantime can't empty it, and a tick
  // already queued may still arrive afterwards. The time is read on delivery, not when the timer
  // fired.
  timeObserverDispatchQueue_->async([weak, block = timeObserverBlock_] {
    const auto self = weak.lock();
    if (self) block(self->getCurrentPhotoMotionTimebaseTime(self->photoMotionTimebase_));
  });
}

void ZVSphericalPlayerView::removeTimeObserver(const TimeObserver& observer) {
  // Only the registered observer is forgotten: dropping the block for another object would leave
  // the real one firing with nothing left to remove it by.
  if (!observer) return;
  if (observer == timeObserver_) {
    // The keyframing player is asked first, and the master if it didn't have the observer. That
    // happens on entering keyframe mode, when the new player is already stored while the observer
    // still sits on the master.
    const auto keyframing = keyframingPlayer();
    const bool removed = keyframing && keyframing->removeTimeObserver(observer);
    if (!removed)
      if (const PlayerPtr master = masterPlayer_.load()) master->removeTimeObserver(observer);
  } else if (photoMotionPeriodicTimeObserver_ && observer == photoMotionPeriodicTimeObserver_) {
    photoMotionPeriodicTimeObserver_->cancel();
    photoMotionPeriodicTimeObserver_.reset();
  } else {
    return;
  }
  timeObserver_.reset();
  timeObserverBlock_ = nullptr;
  timeObserverDispatchQueue_.reset();
}

void ZVSphericalPlayerView::transitionTimeObserverWithKeyframingPlayerDealloc(bool drop) {
  // Copied first because removeTimeObserver() clears both members. The interval isn't cleared and
  // is read straight from its field.
  const auto block = timeObserverBlock_;
  const auto queue = timeObserverDispatchQueue_;
  // Whichever serves the observer now, the photo timer too, goes before the new registration.
  removeTimeObserver(timeObserver_ ? timeObserver_ : TimeObserver(photoMotionPeriodicTimeObserver_));
  // Dropped between removal and registration: the removal may still need the keyframing player,
  // and the new registration must no longer find it, or it would land there again.
  if (drop) keyframingPlayer_.store(nullptr);
  if (block) addPeriodicTimeObserverForInterval(timeObserverInterval_, queue, block);
  // The client needs to hear of this, since removeTimeObserver() ignores the handle it held until
  // now.
  if (const auto delegate = playerDelegate_.lock()) delegate->periodicTimeObserverChanged(timeObserver_);
}

// ---- Rate, durations, steps, active state ----

float ZVSphericalPlayerView::rate() const {
  if (const auto keyframing = keyframingPlayer()) return keyframing->rate();
  if (const PlayerPtr master = masterPlayer_.load()) return master->rate();
  return photoMotionTimebase_ ? static_cast<float>(photoMotionTimebase_->rate()) : 0.0f;
}

Time ZVSphericalPlayerView::duration() const {
  const PlayerPtr master = masterPlayer_.load();
  const auto item = master ? master->currentItem() : nullptr;
  if (master) {
    const Time media = item ? item->duration() : Time::zero();
    const auto keyframing = keyframingPlayer();
    // In keyframe mode the total is the media plus the time the keyframing player adds: 10 seconds
    // of media extended by 2 gives 12. A master without an item counts as zero media.
    return keyframing ? media + keyframing->totalTimeExtended() : media;
  }
  return framoraMotionMap_ ? framoraMotionMap_->timeRange().duration : Time::zero();
}

Time ZVSphericalPlayerView::playableSectionDuration() const {
  // The keyframing player's section counts only for a video. A photo falls through to duration(),
  // which is its motion map's length or zero.
  if (const auto keyframing = keyframingPlayer(); keyframing && masterPlayer_.load())
    return keyframing->playableSectionDuration();
  return duration();
}

Time ZVSphericalPlayerView::playableSectionStartTime() const {
  if (const auto keyframing = keyframingPlayer(); keyframing && masterPlayer_.load())
    return keyframing->playableSectionStartTime();
  // A video without keyframing plays from its beginning, while a photo starts where its motion map
  // does.
  if (masterPlayer_.load()) return Time::zero();
  return framoraMotionMap_ ? framoraMotionMap_->timeRange().start : Time::zero();
}

void ZVSphericalPlayerView::stepByCount(int64_t count, bool forReview) {
  if (count == 0) return;
  if (const auto keyframing = keyframingPlayer()) {
    const Time time = keyframing->stepByCount(count, frameRate_);
    // A step for review always asks for a keyframe update when its seek ends. Otherwise that
    // depends on whether the time reached lies inside a section.
    keyframeSeek_ = forReview ? true : keyframing->isPresentationTimeInsideSection(time);
    return;
  }
  stepByCountInternal(count);
}

void ZVSphericalPlayerView::stepByCountInternal(int64_t count) {
  const std::vector<PlayerPtr> all = layoutPlayers();
  if (!all.empty()) {
    // Each player's item steps by the same count, which keeps a pair together.
    for (const PlayerPtr& player : all)
      if (const auto item = player->currentItem()) item->stepByCount(count);
  } else if (photoMotionTimebase_) {
    // A photo has no frames, so a count of one moves the clock by one second. The step starts from
    // the limited time: with a 10-second map and the clock at 12, a step of -1 gives 9.
    photoMotionTimebase_->setTime(getCurrentPhotoMotionTimebaseTime(photoMotionTimebase_) + Time::make(count, 1));
  }
}

void ZVSphericalPlayerView::updateActiveState(bool active) {
  // A view with media that is playing refuses to go inactive and keeps its display link. The
  // caller has to pause first and ask again.
  if ((masterPlayer_.load() || photoMotionTimebase_) && !active && isPlaying_) return;
  if (active == active_) return;
  active_ = active;
  if (active)
    startMacDisplayLink();
  else
    stopMacDisplayLink();
  if (tarvikCamera_) tarvikCamera_->enableTouch(active);
}

void ZVSphericalPlayerView::setCameraStabilizationMovement(bool on) {
  // While this is on, rotateWithGestureRecognizer() ignores rotation gestures. Without a camera
  // the setting isn't remembered.
  if (tarvikCamera_) tarvikCamera_->setStabilizedMode(on);
}

bool ZVSphericalPlayerView::isCameraStabilizationMovementEnabled() const {
  return tarvikCamera_ && tarvikCamera_->stabilizedModeEnabled();
}
