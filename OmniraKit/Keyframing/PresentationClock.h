#pragma once
// The presentation clock a reframing timeline plays on, and how it drives the media player
// under it: a Timebase of its own; play, pause and seek passed on as media times through the
// owner's time map (a presentation time inside a moment holds the media at the moment's media
// time while the clock runs); the moments' start and end reactions; one periodic observer; and
// the end trigger. The base of the keyframing player and of the older keyframes manager, which
// supply the time map and what the end trigger does.
//
// Threads: no locks; used from one thread at a time, the main thread when it plays. The end and
// moment triggers are timers on the main queue, the periodic observer ticks there and its block
// runs on the queue given with it; their handlers hold the clock weakly.
#include <functional>
#include <memory>

#include "OmniraKit/Keyframing/KeyframingMediaTime.h"
#include "OmniraKit/Keyframing/MomentCallbackDelegate.h"
#include "OmniraKit/Keyframing/PlayerSourceDelegate.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchTimer.h"
#include "platform/media/Time.h"
#include "platform/media/Timebase.h"

class PresentationClock : public MomentCallbackDelegate, public std::enable_shared_from_this<PresentationClock> {
 public:
  using Time = platform::media::Time;
  using TimeObserverBlock = std::function<void(const Time&)>;

  ~PresentationClock() override;
  PresentationClock(const PresentationClock&) = delete;
  PresentationClock& operator=(const PresentationClock&) = delete;

  // The media time of a presentation time, and whether it lies inside a moment.
  virtual KeyframingMediaTime mediaTimeForTime(const Time& time) const = 0;

  // Playback, on the caller's thread. play() starts from the current time unless the clock runs
  // already; during a seek it only remembers, and endOfSeek starts it.
  void play();
  void pause();
  void pauseInternal();
  void playAtCMTime(const Time& time, float rate);
  // Stops the clock; a target at or past the end puts it at the end and reports the end once.
  void seekToTime(const Time& time);
  virtual void endOfSeek();
  float rate() const;
  Time currentTime() const { return getCurrentTimebaseTime(timebase_); }
  // The clock's time, held at endTime; zero for null.
  Time getCurrentTimebaseTime(const platform::media::TimebasePtr& timebase) const;

  // The one periodic observer, ticking on the main queue every `interval`; its block runs on
  // `queue` (the main queue when null). Null without a clock or when one exists already.
  std::shared_ptr<platform::DispatchTimer> addPeriodicTimeObserverForInterval(const Time& interval,
                                                                              platform::DispatchQueuePtr queue,
                                                                              TimeObserverBlock block);
  // Removes the stored observer whatever `observer` is (null does nothing); the block stays.
  bool removeTimeObserver(const std::shared_ptr<void>& observer);
  void timeObserverMethod();
  // Runs the block now, on the caller's thread, whatever the rate.
  void manualTimeObserverCall();

  // At a moment's start the media pauses at its media time; at its end it plays from there.
  void timebaseEventOccuredWithMoment(const std::shared_ptr<TimedMoment>& moment, bool start) override;

  bool isPlaying() const { return isPlaying_; }
  bool isSeeking() const { return isSeeking_; }
  const Time& endTime() const { return endTime_; }
  const Time& lastSeekTime() const { return lastSeekTime_; }
  const platform::media::TimebasePtr& timebase() const { return timebase_; }
  const std::shared_ptr<platform::DispatchTimer>& periodicTimeObserver() const { return periodicTimeObserver_; }
  const std::shared_ptr<platform::DispatchTimer>& endTimer() const { return endTimer_; }
  std::shared_ptr<PlayerSourceDelegate> playerSourceDelegate() const { return playerSourceDelegate_.lock(); }
  void setPlayerSourceDelegate(const std::shared_ptr<PlayerSourceDelegate>& delegate) {
    playerSourceDelegate_ = delegate;
  }

 protected:
  // On a new Timebase of the current clock.
  PresentationClock();

  // Re-arms the end trigger at `time`; without a clock nothing.
  void armEndTrigger(const Time& time);
  // Takes the end trigger off the clock and cancels it.
  void stopEndTrigger();
  // What the end trigger does when the running clock reaches it.
  virtual void endTriggerFired() = 0;
  // Whether the periodic observer's block runs while the clock stands.
  virtual bool observesWhileStopped() const { return false; }

  bool isPlaying_ = false;
  bool isSeeking_ = false;
  Time endTime_;
  Time lastSeekTime_;
  platform::media::TimebasePtr timebase_;

 private:
  std::shared_ptr<platform::DispatchTimer> periodicTimeObserver_;
  platform::DispatchQueuePtr periodicTimeObserverDispatchQueue_;
  std::shared_ptr<const TimeObserverBlock> periodicTimeObserverBlock_;
  std::shared_ptr<platform::DispatchTimer> endTimer_;
  std::weak_ptr<PlayerSourceDelegate> playerSourceDelegate_;
};
