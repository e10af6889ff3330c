#pragma once
// A one-shot trigger at a media time of a movie's timebase, for a trim end: the handler runs on
// the main queue when the timebase reaches the time, whatever its rate. A new time replaces the
// trigger before it; clearing or cancelling stops it.
//
// Threads: main thread.

#include <functional>
#include <memory>

#include "platform/dispatch/DispatchTimer.h"
#include "platform/media/Player.h"
#include "platform/media/Time.h"
#include "platform/media/Timebase.h"

class ZVPlayerEndTrigger {
 public:
  using Time = platform::media::Time;

  ZVPlayerEndTrigger() = default;
  ZVPlayerEndTrigger(const ZVPlayerEndTrigger&) = delete;
  ZVPlayerEndTrigger& operator=(const ZVPlayerEndTrigger&) = delete;
  ~ZVPlayerEndTrigger() { cancel(); }

  // Without a timebase nothing changes. `handler` gets the trigger's time.
  void update(const platform::media::TimebasePtr& timebase, Time time, std::function<void(Time)> handler);
  // Without a timebase the trigger stays as it is (it can only be removed from its timebase).
  void clear(const platform::media::TimebasePtr& timebase);
  // Stops the trigger for good without its timebase (the movie is going away).
  void cancel();

  // The timebase a player view's trigger runs on: its master player's current item's.
  static platform::media::TimebasePtr timebaseOf(const platform::media::PlayerPtr& master);
  // A player view's trim end: pause, back to the end time, and report the end of the media.
  template <class View>
  static std::function<void(Time)> trimEndHandler(std::weak_ptr<View> weak) {
    return [weak](Time end) {
      const auto view = weak.lock();
      if (!view) return;
      view->pause();
      view->seekToTime(end);
      view->delegatePlayerItemDidReachEnd();
    };
  }

  const std::shared_ptr<platform::DispatchTimer>& timer() const { return timer_; }
  Time time() const { return time_; }

 private:
  void removeFrom(platform::media::Timebase& timebase);

  std::shared_ptr<platform::DispatchTimer> timer_;
  Time time_ = Time::invalid();
};
