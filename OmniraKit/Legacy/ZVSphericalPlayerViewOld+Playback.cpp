// The older player view's playback: play and pause of a pair started on one host instant, the
// chase seek, the trim end-time trigger, the end of the media, the photo clock and the time
// properties.
#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Legacy/ZVSphericalPlayerViewOld.h"
#include "platform/media/PlayerItem.h"

using platform::media::PlayerItemPtr;
using Time = ZVSphericalPlayerViewOld::Time;
using PlayerPtr = ZVSphericalPlayerViewOld::PlayerPtr;

namespace {

// The time is the item's own, not the player's. A missing player or item gives zero, so callers
// can start or pause without checking first.
Time itemTimeOf(const PlayerPtr& player) {
  const PlayerItemPtr item = player ? player->currentItem() : nullptr;
  return item ? item->currentTime() : Time::zero();
}

}  // namespace

// ---- Public operations ----

void ZVSphericalPlayerViewOld::play() { playInternal(); }

void ZVSphericalPlayerViewOld::pause() {
  if (!isPlaying_) return;
  // The flag must drop before pauseInternal, which pauses by seeking: endOfSeek starts playback
  // again when it still finds isPlaying_ set.
  isPlaying_ = false;
  pauseInternal();
}

void ZVSphericalPlayerViewOld::seekToTime(Time time) { seekToTimeInternal(time); }

Time ZVSphericalPlayerViewOld::currentTime() const {
  if (const PlayerPtr master = masterPlayer_.load()) return master->currentTime();
  if (photoMotionTimebase_) return getCurrentPhotoMotionTimebaseTime(photoMotionTimebase_);
  return Time::zero();
}

void ZVSphericalPlayerViewOld::startedTouchingScrubber() {
  // A new touch forgets the deferred release of an earlier one. Otherwise the end of that older
  // seek would clear touchingScrubber_ while the finger is down again.
  seekingDuringTouchUpdate_ = false;
  touchingScrubber_ = true;
}

void ZVSphericalPlayerViewOld::stoppedTouchingScrubber() {
  // When the finger lifts during a seek, the scrubber still counts as touched until endOfSeek
  // clears both flags. With no seek running it is released at once.
  if (isSeeking())
    seekingDuringTouchUpdate_ = true;
  else
    touchingScrubber_ = false;
}

bool ZVSphericalPlayerViewOld::updateEasing(uint64_t, Time) { return false; }

uint64_t ZVSphericalPlayerViewOld::easingForTime(Time) const { return 4; }

void ZVSphericalPlayerViewOld::trimTimeUpdated(Time time, bool forTrimPosition) {
  // Moving a trim position leaves the end trigger where it is; only the other updates shift it.
  if (!forTrimPosition) updateEndTimeTriggerWithTime(time);
}

// ---- The keyframing player's calls, also used inside the view ----

void ZVSphericalPlayerViewOld::playAtCMTime(Time time, float rate) {
  if (masterPlayer_.load() && ZVSphericalUtilities::checkSupportLevelForDevice() == 2)
    resetRendererForQualityLevel(playBackQualityLevel_);
  isPlaying_ = true;
  if (!videoProvider()) {
    if (photoMotionTimebase_) {
      // The clock is set before it is started, so that it runs from the requested time and not
      // briefly from the old one.
      photoMotionTimebase_->setTime(time);
      photoMotionTimebase_->setRate(rate);
    }
    // The rate observer sits on the master player, so for a photo the client has to be told of the
    // new rate here.
    if (const auto delegate = playerDelegate_.lock()) delegate->rateChanged(rate);
    return;
  }
  // One host instant for every player, so a pair starts on the same frame.
  const auto now = platform::Clock::current()->now();
  // With a start at 3 s, both players of a pair tie item time 3 s to the same host instant. An
  // incomplete pair gives an empty list, and nothing starts.
  for (const PlayerPtr& player : relevantPlayers()) player->setRate(rate, time, now);
}

void ZVSphericalPlayerViewOld::delegatePause() {
  // Unlike pause(), this does not test isPlaying_, so a pair that is already stopped is pinned to
  // one frame again.
  isPlaying_ = false;
  pauseInternal();
}

void ZVSphericalPlayerViewOld::seekToTimeInternal(Time time) {
  if (masterPlayer_.load())
    stopPlayingAndSeekSmoothlyToTime(time);
  else if (photoMotionTimebase_)
    photoMotionTimebase_->setTime(time);
}

void ZVSphericalPlayerViewOld::delegateRateChange(float rate) {
  if (const auto delegate = playerDelegate_.lock()) delegate->rateChanged(rate);
}

// ---- Internal playback ----

void ZVSphericalPlayerViewOld::playInternal() {
  const auto players = relevantPlayers();
  // Playback counts as running only if every player moves. With front at rate 1 and back at 0, it
  // counts as stopped and both start again together from the master's item time. With no players
  // and no photo clock, the flag stays true and the method ends without starting anything.
  bool running = true;
  for (const PlayerPtr& player : players) running = running && player->rate() > 0;
  if (photoMotionTimebase_ && photoMotionTimebase_->rate() <= 0) running = false;
  // A play request before the view is ready is dropped: isPlaying_ is not set, so nothing here
  // remembers it for later.
  if (currentStatus_ != Ready) return;
  if (isSeeking()) {
    // The seek's end starts playback from its target.
    isPlaying_ = true;
    return;
  }
  if (running) return;
  Time start = Time::zero();
  if (const PlayerPtr master = masterPlayer_.load())
    start = itemTimeOf(master);
  else if (photoMotionTimebase_)
    start = getCurrentPhotoMotionTimebaseTime(photoMotionTimebase_);
  playAtCMTime(start, 1.0f);
}

void ZVSphericalPlayerViewOld::pauseInternal() {
  if (const PlayerPtr master = masterPlayer_.load()) {
    // Pauses every player and pins the pair to one frame.
    stopPlayingAndSeekSmoothlyToTime(itemTimeOf(master));
  } else if (photoMotionTimebase_) {
    // A stopped clock keeps its time, so no seek is needed, but the client must be told here
    // because no player reports the change.
    photoMotionTimebase_->setRate(0);
    if (const auto delegate = playerDelegate_.lock()) delegate->rateChanged(0);
  }
}

void ZVSphericalPlayerViewOld::stopPlayingAndSeekSmoothlyToTime(Time time) {
  // chaseSeek_ is made with the first players. Until then this call and the three below do
  // nothing, and a completion given to seekToCMTime is not called.
  if (chaseSeek_) chaseSeek_->stopPlayingAndSeekSmoothlyToTime(time);
}

void ZVSphericalPlayerViewOld::trySeekToChaseTime() {
  if (chaseSeek_) chaseSeek_->trySeekToChaseTime();
}

void ZVSphericalPlayerViewOld::actuallySeekToTime() {
  if (chaseSeek_) chaseSeek_->actuallySeekToTime();
}

void ZVSphericalPlayerViewOld::seekToCMTime(Time time, std::function<void()> completion) {
  if (chaseSeek_) chaseSeek_->seekToCMTime(time, std::move(completion));
}

void ZVSphericalPlayerViewOld::endOfSeek() {
  // A newer target may still be in flight, so playback resumes only once no seek is left, the view
  // is active, and no pause cleared isPlaying_ in the meantime.
  if (!isSeeking() && isPlaying_ && active_) play();
  if (seekingDuringTouchUpdate_) {
    seekingDuringTouchUpdate_ = false;
    touchingScrubber_ = false;
  }
}

// ---- The end-time trigger and the end of the media ----

void ZVSphericalPlayerViewOld::updateEndTimeTriggerWithTime(Time time) {
  // The trigger hangs on the master player's timebase, and clearing it needs that same timebase.
  // This is why tearDownPlayers clears it before letting go of the master.
  endTrigger_.update(ZVPlayerEndTrigger::timebaseOf(masterPlayer_.load()), time,
                     ZVPlayerEndTrigger::trimEndHandler(weakSelf()));
}

void ZVSphericalPlayerViewOld::clearEndTimeTrigger() {
  endTrigger_.clear(ZVPlayerEndTrigger::timebaseOf(masterPlayer_.load()));
}

void ZVSphericalPlayerViewOld::playerItemDidReachEnd() { playerItemDidReachEndInternal(); }

void ZVSphericalPlayerViewOld::playerItemDidReachEndInternal() {
  // The media's end also ends a running recording. The status changes before the callback, so a
  // client that reads it there sees 2, and the recording client hears of it before the player
  // client.
  if (framoraStatus_ == 1) {
    framoraStatus_ = 2;
    if (const auto delegate = framoraDelegate_.lock()) delegate->framoraStatusChanged(2, nullptr);
  }
  if (const auto delegate = playerDelegate_.lock()) delegate->playerItemDidReachEnd();
}

// ---- The photo clock ----

Time ZVSphericalPlayerViewOld::getCurrentPhotoMotionTimebaseTime(const platform::media::TimebasePtr& timebase,
                                                                  const MotionMap* motionMap) {
  if (!timebase) return Time::zero();
  const Time time = timebase->time();
  // A director track over a still ends with its recording.
  if (motionMap && time >= motionMap->timeRange().duration) return motionMap->timeRange().duration;
  return time;
}

Time ZVSphericalPlayerViewOld::getTimeForDisplayFromTimebase(const platform::media::TimebasePtr& timebase) {
  if (!timebase) return Time::zero();
  const Time time = getCurrentPhotoMotionTimebaseTime(timebase);
  // The end is reported once: the clock is stopped before the client is called, so the next
  // display call finds rate 0 and skips this block. A 10 s recording with the clock at 10.02 s
  // stops, then reports rate 0, then the end.
  if (timebase->rate() > 0 && framoraMotionMap_ && time >= framoraMotionMap_->timeRange().duration) {
    timebase->setRate(0);
    if (const auto delegate = playerDelegate_.lock()) {
      delegate->rateChanged(0);
      delegate->playerItemDidReachEnd();
    }
  }
  return time;
}

// ---- Time properties ----

float ZVSphericalPlayerViewOld::rate() const {
  if (const PlayerPtr master = masterPlayer_.load()) return master->rate();
  if (photoMotionTimebase_) return static_cast<float>(photoMotionTimebase_->rate());
  return 0;
}

Time ZVSphericalPlayerViewOld::duration() const {
  if (const PlayerPtr master = masterPlayer_.load()) {
    const PlayerItemPtr item = master->currentItem();
    return item ? item->duration() : Time::zero();
  }
  // Without a player only a director track gives a length; a plain still has a duration of zero.
  return framoraMotionMap_ ? framoraMotionMap_->timeRange().duration : Time::zero();
}

Time ZVSphericalPlayerViewOld::playableSectionDuration() const { return duration(); }

Time ZVSphericalPlayerViewOld::playableSectionStartTime() const {
  // Player time starts at zero even when the clip begins later in its source; that offset is added
  // only for the director-track lookup.
  if (masterPlayer_.load()) return Time::zero();
  return framoraMotionMap_ ? framoraMotionMap_->timeRange().start : Time::zero();
}

// ---- The client's periodic time observer ----

ZVSphericalPlayerViewOld::TimeObserver ZVSphericalPlayerViewOld::addPeriodicTimeObserverForInterval(
    Time interval, platform::DispatchQueuePtr queue, std::function<void(Time)> block) {
  // One observer at a time.
  if (timeObserver_ || photoMotionPeriodicTimeObserver_) return nullptr;
  timeObserverDispatchQueue_ = queue;
  // The block is copied here, not moved, because the player branch below still moves the original
  // into the player.
  timeObserverBlock_ = block;
  timeObserverInterval_ = interval;
  if (const PlayerPtr master = masterPlayer_.load()) {
    timeObserver_ = master->addPeriodicTimeObserverForInterval(interval, std::move(queue), std::move(block));
    return timeObserver_;
  }
  if (!photoMotionTimebase_) return timeObserver_;
  if (!timeObserverDispatchQueue_) timeObserverDispatchQueue_ = platform::DispatchQueue::main();
  // The timer is not tied to the photo clock, so it goes on ticking while the clock is stopped. It
  // fires on the main queue, and photoTimeObserverMethod passes each tick on to the caller's
  // queue.
  photoMotionPeriodicTimeObserver_ = platform::DispatchTimer::create(platform::DispatchQueue::main());
  std::weak_ptr<ZVSphericalPlayerViewOld> weak = weakSelf();
  // The view owns the timer and the timer owns this handler, so a strong reference here would keep
  // the view alive for good.
  photoMotionPeriodicTimeObserver_->setHandler([weak] {
    if (const auto self = weak.lock()) self->photoTimeObserverMethod();
  });
  const auto period = platform::secondsToDuration(interval.seconds());
  photoMotionPeriodicTimeObserver_->schedule(period, period);
  photoMotionPeriodicTimeObserver_->resume();
  return photoMotionPeriodicTimeObserver_;
}

void ZVSphericalPlayerViewOld::photoTimeObserverMethod() {
  if (!timeObserverBlock_ || !timeObserverDispatchQueue_) return;
  std::weak_ptr<ZVSphericalPlayerViewOld> weak = weakSelf();
  timeObserverDispatchQueue_->async([weak] {
    const auto self = weak.lock();
    // The observer may have been removed between queueing this work and running it, so the block
    // is tested again on the caller's queue.
    if (!self || !self->timeObserverBlock_) return;
    self->timeObserverBlock_(self->getCurrentPhotoMotionTimebaseTime(self->photoMotionTimebase_));
  });
}

void ZVSphericalPlayerViewOld::removeTimeObserver(const TimeObserver& observer) {
  // Only the stored observer is forgotten: dropping the fields for another object would leave the
  // real observer firing with nothing left to remove it by.
  if (!observer) return;
  if (observer == timeObserver_) {
    if (const PlayerPtr master = masterPlayer_.load()) master->removeTimeObserver(observer);
  } else if (observer == photoMotionPeriodicTimeObserver_) {
    photoMotionPeriodicTimeObserver_->cancel();
    photoMotionPeriodicTimeObserver_.reset();
  } else {
    return;
  }
  // Both kinds of observer end here. Once the fields are empty, addPeriodicTimeObserverForInterval
  // accepts a new observer, and ticks already queued find no block to call.
  timeObserver_.reset();
  timeObserverBlock_ = nullptr;
  timeObserverDispatchQueue_.reset();
}
