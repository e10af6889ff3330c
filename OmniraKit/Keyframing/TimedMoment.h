#pragma once
// What every moment of a presentation timeline has: its start, its length and the media time
// held meanwhile, and two triggers on a presentation clock that tell its delegate when the
// running clock reaches the start and the end. The base of the keyframing player's moments and
// of the older keyframes manager's.
//
// The clock is not owned (its owner outlives the moments it arms). The triggers are timers on the
// main queue; their handler holds the moment weakly, so a released moment is silent, and
// destroying an armed moment takes both triggers off the clock and cancels them. Created,
// updated and released on the thread of its owner (the main thread when its clock runs).
#include <memory>

#include "OmniraKit/Keyframing/MomentCallbackDelegate.h"
#include "platform/dispatch/DispatchTimer.h"
#include "platform/media/Time.h"
#include "platform/media/Timebase.h"

class TimedMoment : public std::enable_shared_from_this<TimedMoment> {
 public:
  virtual ~TimedMoment();
  TimedMoment(const TimedMoment&) = delete;
  TimedMoment& operator=(const TimedMoment&) = delete;

  // Plain stores: they arm nothing.
  const platform::media::Time& presentationTime() const { return presentationTime_; }
  void setPresentationTime(const platform::media::Time& time) { presentationTime_ = time; }
  const platform::media::Time& duration() const { return duration_; }
  void setDuration(const platform::media::Time& duration) { duration_ = duration; }
  const platform::media::Time& mediaTime() const { return mediaTime_; }
  void setMediaTime(const platform::media::Time& time) { mediaTime_ = time; }

  std::shared_ptr<MomentCallbackDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<MomentCallbackDelegate>& delegate) { delegate_ = delegate; }
  platform::media::TimebasePtr timebase() const { return timebase_.lock(); }
  const std::shared_ptr<platform::DispatchTimer>& startTimer() const { return startTimer_; }
  const std::shared_ptr<platform::DispatchTimer>& endTimer() const { return endTimer_; }

  // Arms both triggers on `timebase`; null does nothing.
  void triggerEventWithTimebase(const platform::media::TimebasePtr& timebase);
  // Re-arms the end trigger only; null does nothing.
  void updateEndTriggerEventWithTimebase(const platform::media::TimebasePtr& timebase);
  // Takes both triggers off the clock and cancels them: the moment is silent from now on, even
  // while somebody still holds it.
  void disarm();
  // At the presentation time, and at presentation time + duration. Without a clock: nothing.
  void setupStartTriggerEvent();
  void setupEndTriggerEvent();

 protected:
  TimedMoment() = default;

 private:
  void arm(std::shared_ptr<platform::DispatchTimer>& timer, const platform::media::Time& fireTime, bool start);

  platform::media::Time presentationTime_;
  platform::media::Time duration_;
  platform::media::Time mediaTime_;
  std::weak_ptr<MomentCallbackDelegate> delegate_;
  std::weak_ptr<platform::media::Timebase> timebase_;
  std::shared_ptr<platform::DispatchTimer> startTimer_;
  std::shared_ptr<platform::DispatchTimer> endTimer_;
};
