/*
 * Runs a presentation timeline on its own timebase and keeps a media player in step with it. Play,
 * pause and seek each map the presentation time through mediaTimeForTime, change the timebase,
 * then pass the media time to the weakly held delegate; without a delegate only the clock changes.
 * isPlaying_ records the wish to play and the timebase rate whether time is running, so a seek can
 * stop the clock and endOfSeek can resume it. Timers deliver the end trigger and the observer
 * ticks.
 */
#include "OmniraKit/Keyframing/PresentationClock.h"

#include "OmniraKit/Keyframing/TimedMoment.h"

using platform::media::Time;
using platform::media::TimebasePtr;

PresentationClock::PresentationClock() : timebase_(platform::media::Timebase::create()) {}

PresentationClock::~PresentationClock() { stopEndTrigger(); }

void PresentationClock::play() {
  // A missing timebase counts as running, so play() then returns before it reaches playAtCMTime.
  const bool running = !timebase_ || timebase_->rate() > 0;
  if (isSeeking_) {
    isPlaying_ = true;  // playback starts when the seek ends
    return;
  }
  if (running) return;
  playAtCMTime(currentTime(), 1.0f);
}

void PresentationClock::playAtCMTime(const Time& time, float rate) {
  isPlaying_ = true;
  if (!timebase_) return;
  const KeyframingMediaTime media = mediaTimeForTime(time);
  timebase_->setTime(time);
  timebase_->setRate(rate);
  const auto delegate = playerSourceDelegate();
  if (!delegate) return;
  if (media.insideMoment) {
    // The picture holds while the clock runs; the moment's end trigger restarts the media.
    delegate->delegatePause();
    delegate->seekToTimeInternal(media.mediaTime);
  } else {
    delegate->playAtCMTime(media.mediaTime, 1.0f);  // the media always plays at normal speed
  }
  delegate->delegateRateChange(rate);
}

void PresentationClock::pause() {
  if (!isPlaying_) return;
  isPlaying_ = false;
  pauseInternal();
}

// Leaves isPlaying_ alone; pause() clears it first, so a direct call here stops the clock but
// keeps the wish to play.
void PresentationClock::pauseInternal() {
  if (!timebase_) return;
  const KeyframingMediaTime media = mediaTimeForTime(currentTime());
  timebase_->setRate(0);
  const auto delegate = playerSourceDelegate();
  if (!delegate) return;
  delegate->delegatePause();
  if (media.insideMoment) delegate->seekToTimeInternal(media.mediaTime);
  delegate->delegateRateChange(0);
}

// isPlaying_ is not touched, so a clock that was playing starts again from endOfSeek.
void PresentationClock::seekToTime(const Time& time) {
  if (!timebase_) return;
  timebase_->setRate(0);
  // The requested time, even past the end.
  const KeyframingMediaTime media = mediaTimeForTime(time);
  bool reportEnd = false;
  if (time < endTime_) {
    timebase_->setTime(time);
    lastSeekTime_ = time;
  } else {
    timebase_->setTime(endTime_);
    // Reported only when the previous seek did not already land on the end. With the end at 10 s,
    // a seek to 12 s puts the clock at 10 and reports; a following seek to 11 s stays silent;
    // after a seek to 4 s, the next one past the end reports again.
    reportEnd = lastSeekTime_ != endTime_;
    lastSeekTime_ = endTime_;
  }
  // Set before the delegate is called, so a play() arriving during the seek is only remembered.
  isSeeking_ = true;
  const auto delegate = playerSourceDelegate();
  if (!delegate) return;
  if (media.insideMoment) delegate->delegatePause();
  delegate->seekToTimeInternal(media.mediaTime);
  if (reportEnd) delegate->delegatePlayerItemDidReachEnd();
}

void PresentationClock::endOfSeek() {
  // Must be cleared before play(), which would otherwise take its seeking branch and never start
  // the clock.
  isSeeking_ = false;
  if (isPlaying_) play();
}

float PresentationClock::rate() const { return timebase_ ? static_cast<float>(timebase_->rate()) : 0.0f; }

Time PresentationClock::getCurrentTimebaseTime(const TimebasePtr& timebase) const {
  if (!timebase) return Time::zero();
  const Time time = timebase->time();
  return time < endTime_ ? time : endTime_;
}

std::shared_ptr<platform::DispatchTimer> PresentationClock::addPeriodicTimeObserverForInterval(
    const Time& interval, platform::DispatchQueuePtr queue, TimeObserverBlock block) {
  if (!timebase_ || periodicTimeObserver_) return nullptr;
  periodicTimeObserverDispatchQueue_ = queue ? std::move(queue) : platform::DispatchQueue::main();
  // Shared so that each tick already queued keeps its block alive independently of the clock's
  // member.
  periodicTimeObserverBlock_ = std::make_shared<const TimeObserverBlock>(std::move(block));
  const auto period = platform::secondsToDuration(interval.seconds());
  auto timer = platform::DispatchTimer::create(platform::DispatchQueue::main());
  timer->setHandler([weak = weak_from_this()] {
    if (const auto clock = weak.lock()) clock->timeObserverMethod();
  });
  timer->schedule(period, period);
  timer->resume();
  periodicTimeObserver_ = timer;
  return timer;
}

bool PresentationClock::removeTimeObserver(const std::shared_ptr<void>& observer) {
  if (!observer || !periodicTimeObserver_) return false;
  periodicTimeObserver_->cancel();
  periodicTimeObserver_.reset();
  return true;
}

// The tick only hops to the observer's queue; the clock's existence and rate are checked there, so
// a tick queued before a pause is dropped if the clock has stopped by the time it runs.
void PresentationClock::timeObserverMethod() {
  if (!periodicTimeObserverBlock_ || !periodicTimeObserverDispatchQueue_) return;
  periodicTimeObserverDispatchQueue_->async([weak = weak_from_this(), block = periodicTimeObserverBlock_] {
    const auto clock = weak.lock();
    if (!clock || !clock->timebase_) return;
    if (!clock->observesWhileStopped() && clock->timebase_->rate() <= 0) return;
    (*block)(clock->getCurrentTimebaseTime(clock->timebase_));
  });
}

void PresentationClock::manualTimeObserverCall() {
  if (periodicTimeObserverBlock_) (*periodicTimeObserverBlock_)(getCurrentTimebaseTime(timebase_));
}

// Only the media is steered here; the timebase keeps its time and rate, which is how a moment
// lengthens the presentation.
void PresentationClock::timebaseEventOccuredWithMoment(const std::shared_ptr<TimedMoment>& moment, bool start) {
  if (!moment) return;
  const auto delegate = playerSourceDelegate();
  if (!delegate) return;
  if (start) {
    delegate->delegatePause();
    delegate->seekToTimeInternal(moment->mediaTime());
  } else {
    delegate->playAtCMTime(moment->mediaTime(), 1.0f);
  }
}

void PresentationClock::armEndTrigger(const Time& time) {
  if (!timebase_) return;
  // Drops the previous timer first, so at most one end trigger is attached to the timebase.
  stopEndTrigger();
  endTimer_ = platform::DispatchTimer::create(platform::DispatchQueue::main());
  endTimer_->setHandler([weak = weak_from_this()] {
    if (const auto clock = weak.lock()) clock->endTriggerFired();
  });
  endTimer_->resume();
  timebase_->addTimerDispatchSource(endTimer_);
  timebase_->setTimerDispatchSourceNextFireTime(endTimer_, time);
}

void PresentationClock::stopEndTrigger() {
  if (!endTimer_) return;
  if (timebase_) timebase_->removeTimerDispatchSource(endTimer_);
  endTimer_->cancel();
  endTimer_.reset();
}
