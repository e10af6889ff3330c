/*
 * Builds moments and changes their times, re-arming only the triggers a change affects. Creation
 * and later updates share one path.
 */
#include "OmniraKit/Keyframing/CocoaMoment.h"

using platform::media::Time;

std::shared_ptr<CocoaMoment> CocoaMoment::initWithMomentKey(uint32_t momentKey, uint32_t previousKey, uint32_t nextKey,
                                                            const Time& presentationTime, const Time& mediaTime,
                                                            const Time& duration) {
  // The constructor is private, so make_shared could not reach it.
  std::shared_ptr<CocoaMoment> moment(new CocoaMoment());
  moment->momentKey_ = momentKey;
  moment->previousKey_ = previousKey;
  moment->nextKey_ = nextKey;
  moment->updatePresentationTime(presentationTime, mediaTime, duration);
  return moment;
}

void CocoaMoment::updatePresentationTime(const Time& presentationTime, const Time& mediaTime, const Time& duration) {
  // Compare before storing, since the setter overwrites the old value.
  const bool startMoved = presentationTime != this->presentationTime();
  if (startMoved) setPresentationTime(presentationTime);
  const bool lengthChanged = duration != this->duration();
  if (lengthChanged) setDuration(duration);
  setMediaTime(mediaTime);
  // All three times are stored before re-arming. If both start and length changed, this branch
  // alone runs.
  if (startMoved)
    triggerEventWithTimebase(timebase());
  else if (lengthChanged)
    updateEndTriggerEventWithTimebase(timebase());
}
