#pragma once
// A moment of the older keyframes manager: from its presentation time, for its duration, the
// media holds the frame of its media time. Armed on the manager's clock (TimedMoment) and re-armed
// whenever its start or length changes. Not the keyframing engine's moment. One thread at a time.
#include <memory>

#include "OmniraKit/Keyframing/TimedMoment.h"
#include "platform/media/Time.h"

namespace OlderKeyframes {

class Moment : public TimedMoment {
 public:
  static std::shared_ptr<Moment> initWithPresentationTime(const platform::media::Time& presentationTime,
                                                          const platform::media::Time& mediaTime,
                                                          const platform::media::Time& duration);

  // Moments at the same presentation time are the same.
  bool isEqualToMoment(const Moment& other) const { return presentationTime() == other.presentationTime(); }

  // Sets the three values and re-arms both triggers on the current clock.
  void updateWithPresentationTime(const platform::media::Time& presentationTime, const platform::media::Time& mediaTime,
                                  const platform::media::Time& duration);
  // A new start: both triggers re-armed.
  void updatePresentationTime(const platform::media::Time& presentationTime);
  // A new length: the end trigger re-armed.
  void updateDuration(const platform::media::Time& duration);

 private:
  Moment() = default;
};

}  // namespace OlderKeyframes
