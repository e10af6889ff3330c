// The older keyframes manager's moments, their effect on the timeline, and its clock.
#include <algorithm>
#include <cstdio>

#include "OmniraKit/Keyframing/KeyframesManager/KeyframesManager.h"
#include "OmniraKit/Keyframing/KeyframingConversions.h"
#include "platform/foundation/SystemLog.h"

using platform::media::Time;
using platform::media::TimeRange;

namespace {

void log(const std::string& line) {
  platform::SystemLog::write("OmniraKit", "KeyframesManager", platform::LogType::Debug, line);
}

std::string withSeconds(const char* label, const Time& time) {
  char line[96];
  std::snprintf(line, sizeof line, "%s = %f", label, time.seconds());
  return line;
}

}  // namespace

// The end is exclusive: a moment at 2 s lasting 3 s covers 2 s up to, but not including, 5 s, so
// another moment may start at exactly 5 s.
bool KeyframesManager::withinAMoment(const Time& time) const {
  return std::any_of(moments_.begin(), moments_.end(), [&](const MomentPtr& m) {
    return m->presentationTime() <= time && time < m->presentationTime() + m->duration();
  });
}

// Builds and arms a moment without listing it or shifting anything; addMomentForTimeRange does
// both afterwards. The manager must already be held by a shared pointer, because self() relies on
// shared_from_this.
KeyframesManager::MomentPtr KeyframesManager::createMomentForTimeRange(const TimeRange& range, const Time& mediaTime) {
  auto moment = Moment::initWithPresentationTime(range.start, mediaTime, range.duration);
  moment->setDelegate(self());
  moment->triggerEventWithTimebase(timebase_);
  return moment;
}

// Inserts before the first moment that starts strictly later, so the list stays sorted by start
// and equal starts keep their insertion order. mediaTimeForTime and the shifting loop both depend
// on that order.
void KeyframesManager::addMomentInternal(const MomentPtr& moment) {
  const auto later = std::find_if(moments_.begin(), moments_.end(), [&](const MomentPtr& m) {
    return m->presentationTime() > moment->presentationTime();
  });
  moments_.insert(later, moment);
}

KeyframesManager::MomentPtr KeyframesManager::addMomentForTimeRange(const TimeRange& range, const Time& mediaTime,
                                                                    platform::ErrorPtr* error) {
  const Time& start = range.start;
  const auto refuse = [&](int64_t code, const char* text) {
    if (error) *error = KeyframingConversions::errorWithDescription(kKeyframesManagerErrorDomain, code, text);
    return nullptr;
  };
  // Only the start is checked, and the end time itself is accepted. The length may run past the
  // end, because adding the moment extends the end by that length.
  if (!((start >= startTime_ && start < endTime_) || start == endTime_))
    return refuse(kKeyframesManagerOutOfRangeError, "Not in valid keyframe range");
  if (withinAMoment(start)) return refuse(kKeyframesManagerMomentInMomentError, "Can't add a moment within a moment");
  // Both refusals come before this point, so a refused call changes nothing.
  auto moment = createMomentForTimeRange(range, mediaTime);
  addMomentInternal(moment);
  updateKeyframeTimingsFollowingMomentSectionForMoment(moment, true);
  return moment;
}

// Growing from 2 s to 5 s shifts what follows by 3 s later; shrinking from 5 s to 2 s shifts it 3
// s earlier. An unchanged length must skip the shift, since a zero amount would be read as the
// whole length.
bool KeyframesManager::updateMoment(const MomentPtr& moment, const Time& newDuration) {
  if (!moment) return false;
  const Time old = moment->duration();
  if (newDuration > old)
    updateKeyframeTimingsFollowingMomentSectionForMoment(moment, true, newDuration - old, newDuration);
  else if (newDuration < old)
    updateKeyframeTimingsFollowingMomentSectionForMoment(moment, false, old - newDuration, newDuration);
  // This comes last because the shift above reads the old length from the moment itself.
  moment->updateDuration(newDuration);
  return true;
}

bool KeyframesManager::deleteMoment(const MomentPtr& moment) {
  if (!moment) return false;
  const auto it = std::find(moments_.begin(), moments_.end(), moment);
  if (it != moments_.end()) moments_.erase(it);
  // The moment keeps its start and length after leaving the list, and the shift below still needs
  // them.
  moment->disarm();
  updateKeyframeTimingsFollowingMomentSectionForMoment(moment, false);
  return true;
}

void KeyframesManager::updateKeyframeTimingsFollowingMomentSectionForMoment(const MomentPtr& moment, bool added) {
  updateKeyframeTimingsFollowingMomentSectionForMoment(moment, added, Time::zero(), Time::zero());
}

// A zero shiftAmount means that the whole moment is being added or removed, so its own duration is
// used; any other amount means a resize to newDuration.
void KeyframesManager::updateKeyframeTimingsFollowingMomentSectionForMoment(const MomentPtr& moment, bool added,
                                                                            const Time& shiftAmount,
                                                                            const Time& newDuration) {
  if (!moment) return;
  const Time amount = shiftAmount != Time::zero() ? shiftAmount : moment->duration();
  setEndTime(added ? endTime_ + amount : endTime_ - amount);
  updateEndTimeTrigger();
  updatePresentationTimesOfAllKeyframesAndMomentsAfter(moment, added, shiftAmount, newDuration);
}

// Moves everything after the moment's start and leaves a keyframe exactly at the start alone.
// Adding 3 s at 4 s moves a keyframe from 5 s to 8 s. Deleting that moment again drops keyframes
// after 4 s up to and including 7 s, and moves one from 8 s back to 5 s.
void KeyframesManager::updatePresentationTimesOfAllKeyframesAndMomentsAfter(const MomentPtr& moment, bool add,
                                                                            const Time& shiftAmount,
                                                                            const Time& newDuration) {
  const Time s = moment->presentationTime();
  const Time length = moment->duration();  // the length before the change
  const Time momentEnd = s + length;
  const bool resizing = shiftAmount != Time::zero();
  const Time amount = resizing ? shiftAmount : length;

  if (startingKeyframe_) {
    KeyframePtr k = startingKeyframe_;
    while (k && k->presentationTime() <= s) k = k->pair();
    // A newly added moment has no keyframes inside it yet, so each later one simply moves. On a
    // resize or a removal, those up to the old end need their own treatment first.
    bool inside = !add || resizing;
    while (k) {
      // Read before unlink, which clears this link and would end the walk early.
      const KeyframePtr next = k->pair();
      if (inside && k->presentationTime() <= momentEnd) {
        if (resizing) {
          // Keyframes inside keep their place relative to the moment's length.
          const double ratio = (k->presentationTime() - s).seconds() / length.seconds();
          // With a moment at 10 s growing from 2 s to 4 s, a keyframe at 11 s has ratio 0.5 and
          // lands at 12 s, and one at the old end lands at the new end, 14 s.
          k->setPresentationTime(s + Time::makeWithSeconds(ratio * newDuration.seconds(), newDuration.timescale()));
        } else {
          unlink(k);
          removeFromArray(k);
        }
      } else {
        inside = false;
        k->setPresentationTime(add ? k->presentationTime() + amount : k->presentationTime() - amount);
      }
      k = next;
    }
  }

  // Once one moment starts after this one, the rest of the sorted list moves as well. The moment
  // itself is skipped, so its start stays fixed.
  bool moving = false;
  for (const MomentPtr& m : moments_) {
    if (m == moment) continue;
    moving = moving || m->presentationTime() > s;
    if (moving) m->updatePresentationTime(add ? m->presentationTime() + amount : m->presentationTime() - amount);
  }
}

void KeyframesManager::updateEndTimeTrigger() { armEndTrigger(endTime_); }

void KeyframesManager::endTriggerFired() {
  if (const auto delegate = playerSourceDelegate()) delegate->delegatePlayerItemDidReachEnd();
}

// Finds the last moment that has started and counts on from its media time. With one moment at 4
// s, lasting 3 s and holding media time 4 s, time 6 s gives 4 s inside, 7 s gives 4 s outside, and
// 9 s gives 6 s. Before the first moment the two times are equal.
KeyframingMediaTime KeyframesManager::mediaTimeForTime(const Time& time) const {
  if (moments_.empty() || time < moments_.front()->presentationTime()) return {time, false};
  MomentPtr last;
  for (const MomentPtr& m : moments_)
    if (m->presentationTime() <= time) last = m;
  const Time end = last->presentationTime() + last->duration();
  if (time < end) return {last->mediaTime(), true};
  return {last->mediaTime() + (time - end), false};
}

Time KeyframesManager::mediaTimeIfTimeIsWithinAMoment(const Time& time) const {
  const KeyframingMediaTime media = mediaTimeForTime(time);
  return media.insideMoment ? media.mediaTime : Time::invalid();
}

Time KeyframesManager::totalTimeExtended() const {
  Time total = Time::zero();
  for (const MomentPtr& m : moments_) total += m->duration();
  return total;
}

// Moments are disarmed before they are released, since a caller may still hold one. The end
// returns to the value given at creation, which takes back the time that moments added.
void KeyframesManager::clearAll() {
  for (const MomentPtr& m : moments_) m->disarm();
  moments_.clear();
  keyframes_.clear();
  startingKeyframe_.reset();
  setEndTime(originalEndTime_);
}

bool KeyframesManager::insideSection() const {
  if (!timebase_ || !startingKeyframe_) return false;
  const Time now = currentTime();
  for (KeyframePtr k = startingKeyframe_; k; k = k->pair()) {
    const KeyframePtr next = k->pair();
    // The last keyframe starts no transition, so with keyframes at 2 s and 5 s the answer is true
    // from 2 s up to just before 5 s.
    if (next && k->presentationTime() <= now && now < next->presentationTime()) return true;
  }
  return false;
}

void KeyframesManager::timebaseEventOccuredWithMoment(const std::shared_ptr<TimedMoment>& moment, bool start) {
  log("timebaseEventOccuredWithMoment");
  // A null moment leaves only the first log line and is not passed on to the clock.
  if (!moment) return;
  log(start ? withSeconds("startOfMoment", moment->presentationTime())
            : withSeconds("endOfMoment", moment->presentationTime() + moment->duration()));
  PresentationClock::timebaseEventOccuredWithMoment(moment, start);
}
