/*
 * Holds the state of one moment and keeps its clock triggers in step with that state. Each update
 * stores the new values first and re-arms afterwards on the timebase the object already has,
 * because triggers armed earlier would still stand for the old times.
 */
#include "OmniraKit/Keyframing/KeyframesManager/Moment.h"

namespace OlderKeyframes {

std::shared_ptr<Moment> Moment::initWithPresentationTime(const platform::media::Time& presentationTime,
                                                         const platform::media::Time& mediaTime,
                                                         const platform::media::Time& duration) {
  // Creation arms nothing; whoever holds the moment has to start its triggers.
  std::shared_ptr<Moment> moment(new Moment());
  moment->setPresentationTime(presentationTime);
  moment->setMediaTime(mediaTime);
  moment->setDuration(duration);
  return moment;
}

void Moment::updateWithPresentationTime(const platform::media::Time& presentationTime,
                                        const platform::media::Time& mediaTime, const platform::media::Time& duration) {
  setPresentationTime(presentationTime);
  setMediaTime(mediaTime);
  setDuration(duration);
  triggerEventWithTimebase(timebase());
}

void Moment::updatePresentationTime(const platform::media::Time& presentationTime) {
  setPresentationTime(presentationTime);
  triggerEventWithTimebase(timebase());
}

void Moment::updateDuration(const platform::media::Time& duration) {
  setDuration(duration);
  // Only the end depends on the duration, so the start trigger stays as it is.
  updateEndTriggerEventWithTimebase(timebase());
}

}  // namespace OlderKeyframes
