// The older player view's players: one per track of the source layout, their outputs and
// observations, pair readiness, output recovery and tear-down. The control flow lives in the
// players' shared pieces; this file names the view's players and outputs to them.
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/Legacy/ZVSphericalPlayerViewOld.h"
#include "platform/media/FourCharCode.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/PlayerItem.h"

using platform::media::Player;
using platform::media::PlayerItem;
using platform::media::PlayerItemPtr;
using platform::media::PlayerItemStatus;
using platform::media::PlayerItemVideoOutput;
using platform::media::PlayerStatus;
using SourceLayout = ZVSphericalPlayerViewOld::SourceLayout;
using PlayerPtr = ZVSphericalPlayerViewOld::PlayerPtr;
using OutputPtr = ZVSphericalPlayerViewOld::OutputPtr;

// ---- The layout's players and outputs ----

const PlayerPtr* ZVSphericalPlayerViewOld::playerField(SourceLayout layout, size_t track) const {
  // Track 0 is the single, top or front player, which is also the master of its layout; track 1 is
  // the other half of a pair. A track the layout does not have gives null, so callers can loop
  // over 0 and 1 for every layout.
  switch (layout) {
    case SourceLayout::Single: return track == 0 ? &playerSingle_ : nullptr;
    case SourceLayout::TopBottom: return track == 0 ? &playerTop_ : track == 1 ? &playerBottom_ : nullptr;
    case SourceLayout::FrontBack: return track == 0 ? &playerFront_ : track == 1 ? &playerBack_ : nullptr;
    case SourceLayout::None: return nullptr;
  }
  return nullptr;
}

std::atomic<OutputPtr>* ZVSphericalPlayerViewOld::outputField(SourceLayout layout, size_t track) {
  // The numbering matches playerField. These fields are atomic because the main thread swaps
  // outputs while the frame loop loads them.
  switch (layout) {
    case SourceLayout::Single: return track == 0 ? &videoOutputSingle_ : nullptr;
    case SourceLayout::TopBottom: return track == 0 ? &videoOutputTop_ : track == 1 ? &videoOutputBottom_ : nullptr;
    case SourceLayout::FrontBack: return track == 0 ? &videoOutputFront_ : track == 1 ? &videoOutputBack_ : nullptr;
    case SourceLayout::None: return nullptr;
  }
  return nullptr;
}

SourceLayout ZVSphericalPlayerViewOld::outputLayout() const {
  // The layout is read from the outputs that exist now, not from the asset. While the back output
  // is being replaced, front alone does not count, the result is None, and the frame loop skips
  // that refresh.
  if (videoOutputFront_.load() && videoOutputBack_.load()) return SourceLayout::FrontBack;
  if (videoOutputTop_.load() && videoOutputBottom_.load()) return SourceLayout::TopBottom;
  if (videoOutputSingle_.load()) return SourceLayout::Single;
  return SourceLayout::None;
}

std::vector<OutputPtr> ZVSphericalPlayerViewOld::layoutOutputs() const {
  switch (outputLayout()) {
    // The outputs are loaded a second time after the layout is settled, so an entry can be null if
    // one was withdrawn in between.
    case SourceLayout::FrontBack: return {videoOutputFront_.load(), videoOutputBack_.load()};
    case SourceLayout::TopBottom: return {videoOutputTop_.load(), videoOutputBottom_.load()};
    case SourceLayout::Single: return {videoOutputSingle_.load()};
    case SourceLayout::None: return {};
  }
  return {};
}

std::vector<PlayerPtr> ZVSphericalPlayerViewOld::relevantPlayers() const {
  // A pair counts only whole: seeking or starting one lens alone would tear the frame.
  if (playerSingle_) return {playerSingle_};
  if (playerTop_ || playerBottom_) {
    if (playerTop_ && playerBottom_) return {playerTop_, playerBottom_};
    return {};
  }
  if (playerFront_ && playerBack_) return {playerFront_, playerBack_};
  return {};
}

// ---- Making and tearing down ----

void ZVSphericalPlayerViewOld::setupPlayers() {
  if (!videoProvider()) return;
  // The queue has to exist before the players do: an item that is ready at once gets its output
  // during createPlayers, and that output's delegate is bound to this queue.
  videoOutputQueue_ = platform::DispatchQueue::createSerial("com.zelvo.omnirakit.videooutputqueue");
  readyToGrabPixelBuffers_ = false;
  createPlayers();
}

PlayerPtr ZVSphericalPlayerViewOld::makePlayer(const std::shared_ptr<platform::media::MutableComposition>& asset) {
  if (!asset) return nullptr;
  const PlayerPtr player = Player::create(PlayerItem::create(asset));
  // Waiting is switched off so that the common host instant passed to setRate holds; otherwise
  // each player of a pair could delay its start to fill its own buffer.
  player->setAutomaticallyWaitsToMinimizeStalling(false);
  return player;
}

void ZVSphericalPlayerViewOld::createPlayers() {
  const auto video = videoProvider();
  if (!video) return;
  // Pull state gathered from earlier outputs must not carry over to the new ones.
  framePull_.reset();
  const SourceLayout layout = sourceLayoutFor(video->numberOfBuffers(), video->assetProjection());
  // This helper and the readiness helper are made once and survive rebuilds. Their hooks hold the
  // view weakly, since the view owns them, and the players are asked for on each call, so a
  // rebuilt pair is picked up without new hooks.
  if (!chaseSeek_) {
    std::weak_ptr<ZVSphericalPlayerViewOld> weak = weakSelf();
    ZVPlayerChaseSeek::Hooks hooks;
    hooks.players = [weak] {
      const auto self = weak.lock();
      return self ? self->relevantPlayers() : std::vector<PlayerPtr>{};
    };
    hooks.endOfSeek = [weak] {
      if (const auto self = weak.lock()) self->endOfSeek();
    };
    chaseSeek_ = ZVPlayerChaseSeek::create(std::move(hooks));
  }
  if (!pairReadiness_) {
    std::weak_ptr<ZVSphericalPlayerViewOld> weak = weakSelf();
    ZVPlayerPairReadiness::Hooks hooks;
    // Ready is set only through this hook, after the expected players have reported, and
    // playInternal refuses to start before that.
    hooks.ready = [weak] {
      if (const auto self = weak.lock()) self->updateStatus(Ready);
    };
    hooks.rebuild = [weak] {
      if (const auto self = weak.lock()) self->pairNotReadyInTime();
    };
    hooks.failed = [weak] {
      if (const auto self = weak.lock()) self->updateStatus(Failed);
    };
    pairReadiness_ = ZVPlayerPairReadiness::create(std::move(hooks));
  }
  switch (layout) {
    case SourceLayout::Single:
      playerSingle_ = makePlayer(video->assetProjection() == 3 ? video->frontVideo() : video->stitchedVideo());
      masterPlayer_.store(playerSingle_);
      // The count is how many players must report, 1 here and 2 for a pair. It is set before the
      // players are observed below, because a player that is already ready may report straight
      // away.
      pairReadiness_->reset(1);
      break;
    case SourceLayout::TopBottom:
      playerTop_ = makePlayer(video->topVideo());
      playerBottom_ = makePlayer(video->bottomVideo());
      masterPlayer_.store(playerTop_);
      pairReadiness_->reset(2);
      break;
    case SourceLayout::FrontBack:
      playerFront_ = makePlayer(video->frontVideo());
      playerBack_ = makePlayer(video->backVideo());
      masterPlayer_.store(playerFront_);
      pairReadiness_->reset(2);
      break;
    case SourceLayout::None: break;
  }
  // Fields of the other layouts are null after a tear-down, so only the players just made are
  // observed.
  for (const PlayerPtr& player : {playerSingle_, playerTop_, playerBottom_, playerFront_, playerBack_})
    if (player) observePlayer(player);
  const PlayerPtr master = masterPlayer_.load();
  if (!master) return;
  std::weak_ptr<ZVSphericalPlayerViewOld> weak = weakSelf();
  // Only the master is watched, so a pair that changes rate together reaches the client as one
  // change instead of two.
  rateToken_ = master->addRateObserver([weak](float) {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto delegate = self->playerDelegate_.lock()) delegate->rateChanged(self->rate());
  });
  // The notification is bound to the master's item, so the end of the second track does not report
  // the end of the media again.
  if (const PlayerItemPtr item = master->currentItem())
    endToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(platform::media::kPlayerItemDidPlayToEndTimeNotification), item,
        [weak](const platform::Notification&) {
          if (const auto self = weak.lock()) self->playerItemDidReachEnd();
        });
}

void ZVSphericalPlayerViewOld::observePlayer(const PlayerPtr& player) {
  Observation observation;
  observation.player = player;
  std::weak_ptr<ZVSphericalPlayerViewOld> weak = weakSelf();
  std::weak_ptr<Player> weakPlayer = player;
  const PlayerItemPtr item = player->currentItem();
  observation.item = item;
  // Registered before the player's own status, so an item that is ready at once has its output
  // before its player reports ready.
  if (item) {
    std::weak_ptr<PlayerItem> weakItem = item;
    // The item keeps this observer, so it captures the item and the view weakly; a strong item
    // reference would make the item hold itself alive.
    observation.itemToken = item->addStatusObserver([weak, weakItem](PlayerItemStatus status) {
      const auto self = weak.lock();
      const auto observed = weakItem.lock();
      if (self && observed) self->observeItemStatus(status, observed);
    });
  }
  observation.playerToken = player->addStatusObserver([weak, weakPlayer](PlayerStatus status) {
    const auto self = weak.lock();
    const auto observed = weakPlayer.lock();
    // Other player statuses are ignored here. A failure reaches the view through the item's status
    // in observeItemStatus.
    if (self && observed && status == PlayerStatus::ReadyToPlay) self->playerIsReady(observed);
  });
  observations_.push_back(observation);
}

void ZVSphericalPlayerViewOld::observeItemStatus(PlayerItemStatus status, const PlayerItemPtr& item) {
  if (status == PlayerItemStatus::Failed) {
    updateStatus(Failed);
  } else if (status == PlayerItemStatus::ReadyToPlay) {
    // An item that reports ready again already has its output and must not get a second one; only
    // the frame loop's start is checked.
    if (!item->outputs().empty())
      setupDisplayLinkCheck();
    else
      setupVideoOutputForPlayerItem(item);
  }
}

void ZVSphericalPlayerViewOld::setupVideoOutputForPlayerItem(const PlayerItemPtr& item) {
  const auto video = videoProvider();
  if (!video || !item) return;
  const SourceLayout layout = sourceLayoutFor(video->numberOfBuffers(), video->assetProjection());
  // The track is found by comparing items. In a front and back pair, the back player's item is not
  // the front player's current one, so it is track 1.
  size_t track = 0;
  if (layout != SourceLayout::Single) {
    const PlayerPtr* first = playerField(layout, 0);
    track = (*first && (*first)->currentItem() == item) ? 0 : 1;
  }
  const PlayerPtr* field = playerField(layout, track);
  if (!field || !*field) return;
  const PlayerPtr& player = *field;
  if (device_) player->setPreferredVideoDecoderGPURegistryID(reinterpret_cast<uintptr_t>(device_.get()));
  platform::Value attributes;
  if (layout != SourceLayout::TopBottom) {
    // The decoder's own format serves dual-track EAC; the other layouts ask for their range.
    platform::Dictionary dictionary;
    dictionary[platform::Value("PixelFormatType")] =
        platform::Value(static_cast<uint32_t>(layout == SourceLayout::Single
                                                  ? platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange
                                                  : platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange));
    attributes = platform::Value(std::move(dictionary));
  }
  auto output = PlayerItemVideoOutput::create(std::move(attributes));
  // The output refers to the view weakly, so it does not keep the view alive, and its callbacks
  // arrive on the view's own serial queue.
  output->setDelegate(std::weak_ptr<platform::media::PlayerItemOutputPullDelegate>(self()), videoOutputQueue_);
  // From this store on the frame loop can see the output. For a pair, outputLayout still answers
  // None until the other half is stored too.
  outputField(layout, track)->store(output);
  if (const PlayerItemPtr current = player->currentItem()) current->addOutput(output);
  // The item may have reported ready before its output existed: the link check runs now.
  if (item->status() == PlayerItemStatus::ReadyToPlay) setupDisplayLinkCheck();
}

void ZVSphericalPlayerViewOld::recreateOutput(SourceLayout layout, size_t track) {
  // The pull runs on the frame loop's thread; the players and their items belong to the main
  // thread, where a rebuild of the pair may be replacing them.
  std::weak_ptr<ZVSphericalPlayerViewOld> weak = weakSelf();
  // Only the layout and track number travel to the main thread. Player and output are looked up
  // again there, so a request that outlived its players finds an empty field in replaceOutput and
  // ends.
  platform::DispatchQueue::main()->async([weak, layout, track] {
    if (const auto self = weak.lock()) self->replaceOutput(layout, track);
  });
}

void ZVSphericalPlayerViewOld::replaceOutput(SourceLayout layout, size_t track) {
  std::atomic<OutputPtr>* field = outputField(layout, track);
  const PlayerPtr* player = playerField(layout, track);
  if (!field || !player || !*player) return;
  const PlayerItemPtr item = (*player)->currentItem();
  // Exchanging with null hides the old output from the frame loop first. Its delegate is then
  // detached before the item lets go of it, so it cannot call back halfway through the swap.
  if (const OutputPtr old = field->exchange(nullptr)) {
    old->setDelegate({}, nullptr);
    if (item) item->removeOutput(old);
  }
  setupVideoOutputForPlayerItem(item);
}

void ZVSphericalPlayerViewOld::tearDownPlayers() {
  // This comes first because the trigger can only be removed from the master's timebase while
  // masterPlayer_ is still set.
  clearEndTimeTrigger();
  endTrigger_.cancel();
  // All layouts are walked instead of asking the provider for the current one, so the clean-up
  // does not depend on which asset is set by now. Players are still held at this point, as their
  // items are needed to remove the outputs.
  for (SourceLayout layout : {SourceLayout::FrontBack, SourceLayout::TopBottom, SourceLayout::Single})
    for (size_t track = 0; track < 2; ++track) {
      std::atomic<OutputPtr>* field = outputField(layout, track);
      const PlayerPtr* player = playerField(layout, track);
      if (!field) continue;
      if (const OutputPtr output = field->exchange(nullptr)) {
        output->setDelegate({}, nullptr);
        if (player && *player)
          if (const PlayerItemPtr item = (*player)->currentItem()) item->removeOutput(output);
      }
    }
  if (endToken_) platform::NotificationCenter::defaultCenter().removeObserver(endToken_);
  endToken_ = 0;
  // The rate observer goes before the players are paused below, so tearing down is not reported to
  // the client as a rate change.
  if (const PlayerPtr master = masterPlayer_.load(); master && rateToken_) master->removeRateObserver(rateToken_);
  rateToken_ = 0;
  for (const Observation& observation : observations_) {
    // Observations hold their item and player weakly; one that has already gone needs no removal.
    // Observers are taken off before the player is paused and loses its item, so these steps do
    // not call back into the view.
    if (const auto item = observation.item.lock(); item && observation.itemToken)
      item->removeStatusObserver(observation.itemToken);
    if (const auto player = observation.player.lock()) {
      if (observation.playerToken) player->removeStatusObserver(observation.playerToken);
      player->pause();
      player->replaceCurrentItemWithPlayerItem(nullptr);
    }
  }
  observations_.clear();
  // From here on currentTime and rate fall back to the photo clock, or to zero without one.
  masterPlayer_.store(nullptr);
  playerFront_.reset();
  playerBack_.reset();
  playerTop_.reset();
  playerBottom_.reset();
  playerSingle_.reset();
  // Cancelling stops the wait for the old players, so its timeout cannot rebuild a pair that no
  // longer exists. The next createPlayers sets a new count.
  if (pairReadiness_) pairReadiness_->cancel();
  if (chaseSeek_) chaseSeek_->reset();
  // The wish to play is dropped as well, so a rebuild through resetPlayers does not remember that
  // playback was on.
  isPlaying_ = false;
  touchingScrubber_ = false;
  seekingDuringTouchUpdate_ = false;
  keyframeUpdate_ = false;
}

void ZVSphericalPlayerViewOld::resetPlayers() {
  // The old players go completely before new ones are made. setupPlayers is not repeated, so the
  // output queue is kept and used again.
  tearDownPlayers();
  createPlayers();
}

// ---- Readiness ----

void ZVSphericalPlayerViewOld::playerIsReady(const PlayerPtr& player) {
  if (!pairReadiness_ || !player) return;
  // The player is matched by identity against the current fields. The back player, for example,
  // reports as member 1, while a late report from a player already replaced matches nothing and is
  // ignored.
  for (SourceLayout layout : {SourceLayout::FrontBack, SourceLayout::TopBottom, SourceLayout::Single})
    for (size_t track = 0; track < 2; ++track)
      if (const PlayerPtr* field = playerField(layout, track); field && *field == player) {
        pairReadiness_->memberReady(track);
        return;
      }
}

// When one half does not become ready in time, both players are made anew, because their readiness
// is counted as a pair.
void ZVSphericalPlayerViewOld::pairNotReadyInTime() { resetPlayers(); }

// ---- Display link ----

void ZVSphericalPlayerViewOld::setupDisplayLinkCheck() {
  // A pair starts its frame loop only once both of its items have outputs.
  const auto players = relevantPlayers();
  // An incomplete pair also gives an empty list, so no frame loop starts for it.
  if (players.empty()) return;
  if (players.size() == 1) return setupDisplayLink();
  // Both items of a pair lead here in turn. If front gets its output first, back's list is still
  // empty and the check stops; the later call for back finds both and starts the loop.
  for (const PlayerPtr& player : players) {
    const PlayerItemPtr item = player->currentItem();
    if (!item || item->outputs().empty()) return;
  }
  setupDisplayLink();
}
