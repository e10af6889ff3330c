// Moments of KeyframingEngine and the map from presentation to media time.
#include <algorithm>
#include <cmath>

#include "lib-keyframingEngine/src/KeyframingChain.h"
#include "lib-keyframingEngine/src/KeyframingEngine.h"
#include "lib-keyframingEngine/src/Keyframing.h"

namespace {

// A trim range that a shrinking timeline would cut to this length or less is dropped instead of
// shortened.
constexpr KeyframingTime kOneSecond{1000000};

KeyframingEngine::ResultPtr failedMomentResult(const char* message) {
  auto result = std::make_unique<KeyframingModificationResult>();
  result->failed = true;
  result->errorMessage = message;
  return result;
}

MomentChange deletedMomentRecord(uint32_t key) {
  MomentChange change;
  change.key = key;
  change.changeType = KeyframingChangeType::Deleted;
  return change;
}

// A moment that runs backwards would break the chain order and the no-overlap rule.
constexpr const char* kNegativeDuration = "A moment can't have a negative duration.";

}  // namespace

// The map does not move its elements when others are added, so the pointer holds until this moment
// is erased.
Moment* KeyframingEngine::moment(uint32_t key) {
  const auto it = moments_.find(key);
  return it == moments_.end() ? nullptr : &it->second;
}

const Moment* KeyframingEngine::getMomentForKey(uint32_t key) const {
  if (key == 0) return nullptr;
  const auto it = moments_.find(key);
  return it == moments_.end() ? nullptr : &it->second;
}

// Copies the chain into a list that can be searched by time, which works because the chain runs in
// time order. The copy is reused while momentOrderValid_ is set, so an edit that moves or relinks
// moments has to call chainsChanged afterwards.
const std::vector<KeyframingEngine::TimedKey>& KeyframingEngine::momentOrder() const {
  if (!momentOrderValid_) {
    momentOrder_.clear();
    KeyframingChain::forEach(moments_, firstMomentKey_,
                             [this](uint32_t key, const Moment& m) { momentOrder_.push_back({m.presentationTime, key}); });
    momentOrderValid_ = true;
  }
  return momentOrder_;
}

// Takes a snapshot, so call it once links and times are final. An unknown key throws from at(),
// which is why a deleted moment gets its record elsewhere.
MomentChange KeyframingEngine::updatedMomentRecord(uint32_t key) const {
  const Moment& m = moments_.at(key);
  MomentChange change;
  change.key = key;
  change.changeType = KeyframingChangeType::Updated;
  change.presentationTime = m.presentationTime;
  change.previousKey = m.previousKey;
  change.nextKey = m.nextKey;
  change.mediaTime = m.mediaTime;
  change.duration = m.duration;
  return change;
}

// Media time stands still during a moment and runs at normal speed outside. With a moment at 2 s
// lasting 1 s on media time 2 s, 2.5 s maps to 2 s with true, and 4 s maps to 2 + (4 - 3) = 3 s
// with false. One moment is enough for the answer, since its media time already accounts for those
// before it.
std::pair<KeyframingTime, bool> KeyframingEngine::mediaTimeForPresentationTime(KeyframingTime time) const {
  const auto& order = momentOrder();
  // The last moment that starts at or before the time.
  const auto after = std::upper_bound(order.begin(), order.end(), time,
                                      [](KeyframingTime t, const TimedKey& entry) { return t < entry.time; });
  // Before the first moment nothing has been held yet, so both times are equal.
  if (after == order.begin()) return {time, false};
  const Moment& m = moments_.at(std::prev(after)->key);
  const KeyframingTime end = m.presentationTime + m.duration;
  if (time <= end) return {m.mediaTime, true};
  return {m.mediaTime + (time - end), false};
}

// Both ends count as inside. A new moment therefore cannot start exactly where another ends, which
// matches the strict order that restoring a state demands.
bool KeyframingEngine::withinAMoment(KeyframingTime time) const {
  for (const auto& [key, m] : moments_)
    if (m.presentationTime <= time && time <= m.presentationTime + m.duration) return true;
  return false;
}

KeyframingTime KeyframingEngine::totalTimeExtended() const {
  KeyframingTime total{0};
  for (const auto& [key, m] : moments_) total += m.duration;
  return total;
}

KeyframingEngine::ResultPtr KeyframingEngine::addMoment(KeyframingTime presentationTime, KeyframingTime duration) {
  if (presentationTime < startTime_ || presentationTime > endTime_) return failedMomentResult("Not in valid keyframe range.");
  if (duration < KeyframingTime(0)) return failedMomentResult(kNegativeDuration);
  if (withinAMoment(presentationTime)) return failedMomentResult("Can't add a moment within a moment.");
  // Key 0 means none, so a counter that has wrapped round to it can give out no more keys.
  if (nextMomentKey_ == 0) return failedMomentResult("Keyframe failed to insert.");
  // Read before the new moment is linked: this is the media time that the moment will hold.
  const KeyframingTime mediaTime = mediaTimeForPresentationTime(presentationTime).first;
  const uint32_t key = nextMomentKey_++;
  if (!moments_.try_emplace(key, presentationTime, duration, mediaTime).second)
    return failedMomentResult("Keyframe failed to insert.");
  // The moment is in the map but not yet in the chain. Adding with a zero change is the signal to
  // link it and to shift what follows by its full duration.
  KeyframingModificationResult update = updateTimingsFollowingMomentSectionForMoment(key, true, KeyframingTime(0), KeyframingTime(0));
  auto result = std::make_unique<KeyframingModificationResult>();
  // The record is taken after the linking so that it carries the final neighbours, and it goes
  // ahead of those of the shifted moments.
  MomentChange added = updatedMomentRecord(key);
  added.changeType = KeyframingChangeType::Added;
  result->momentChanges.push_back(added);
  result->momentChanges.insert(result->momentChanges.end(), update.momentChanges.begin(), update.momentChanges.end());
  result->keyframeChanges = std::move(update.keyframeChanges);
  result->endTimeChanged = update.endTimeChanged;
  result->endTime = update.endTime;
  result->trimRangeChanged = update.trimRangeChanged;
  stateChanged_ = true;
  return result;
}

KeyframingEngine::ResultPtr KeyframingEngine::updateMoment(uint32_t key, KeyframingTime duration) {
  if (key == 0) return failedMomentResult("No moment to update.");
  Moment* m = moment(key);
  if (m == nullptr) return failedMomentResult("No moment found to update.");
  if (duration < KeyframingTime(0)) return failedMomentResult(kNegativeDuration);
  auto result = std::make_unique<KeyframingModificationResult>();
  if (duration != m->duration) {
    const bool growing = duration > m->duration;
    // The change is passed as a positive amount, with the direction in the flag. It cannot be zero
    // here, which would be read as adding or deleting the whole moment.
    const KeyframingTime change = growing ? duration - m->duration : m->duration - duration;
    KeyframingModificationResult update = updateTimingsFollowingMomentSectionForMoment(key, growing, change, duration);
    result->keyframeChanges = std::move(update.keyframeChanges);
    result->momentChanges = std::move(update.momentChanges);
    result->endTimeChanged = update.endTimeChanged;
    result->endTime = update.endTime;
    result->trimRangeChanged = update.trimRangeChanged;
  }
  // Set only now because the update above reads the old duration from the moment to tell which
  // keyframes lie inside it.
  m->duration = duration;
  result->momentChanges.push_back(updatedMomentRecord(key));
  stateChanged_ = true;
  return result;
}

KeyframingEngine::ResultPtr KeyframingEngine::deleteMoment(uint32_t key) {
  if (key == 0) return failedMomentResult("No moment to delete.");
  if (moment(key) == nullptr) return failedMomentResult("No moment found to delete.");
  // Closing the gap needs the moment's start, duration and links, so the moment is erased only
  // afterwards.
  KeyframingModificationResult update = updateTimingsFollowingMomentSectionForMoment(key, false, KeyframingTime(0), KeyframingTime(0));
  auto result = std::make_unique<KeyframingModificationResult>(std::move(update));
  moments_.erase(key);
  chainsChanged();
  result->momentChanges.push_back(deletedMomentRecord(key));
  stateChanged_ = true;
  return result;
}

// Serves three edits, told apart by the arguments: a zero change adds or deletes the whole moment,
// and any other change resizes it by that amount. newDuration is read only when resizing. The
// moment must be in the map, still with its old duration; its own record is left to the caller.
KeyframingModificationResult KeyframingEngine::updateTimingsFollowingMomentSectionForMoment(uint32_t key, bool adding,
                                                                                            KeyframingTime change,
                                                                                            KeyframingTime newDuration) {
  KeyframingModificationResult result;
  Moment& m = moments_.at(key);
  const KeyframingTime s = m.presentationTime;
  const KeyframingTime length = m.duration;
  const bool zeroChange = change == KeyframingTime(0);
  const bool deleting = !adding && zeroChange;
  KeyframingTime d = zeroChange ? length : change;

  // End time, and the trim range when the timeline shrinks.
  if (adding) {
    endTime_ += d;
  } else {
    // Deleting the last moment returns the end exactly to the original one, and d becomes the
    // whole difference so that later keyframes move by the same amount. With an original end of 10
    // s and a current end of 12 s, d is 2 s.
    if (zeroChange && moments_.size() == 1) {
      d = endTime_ - originalEndTime_;
      endTime_ = originalEndTime_;
    } else {
      endTime_ -= d;
    }
    if (validTrimRange() && endTime_ < trimRange_.second) {
      // A trim range of 4 s to 9 s becomes 4 s to 8 s when the end falls to 8 s, but is cleared
      // when the end falls to 5 s, as just one second would remain.
      if (endTime_ - trimRange_.first <= kOneSecond) {
        trimRange_ = {KeyframingTime(-1), KeyframingTime(-1)};
        stateChanged_ = true;
      } else if (endTime_ >= trimRange_.first && trimRange_.first >= startTime_) {
        if (trimRange_.second != endTime_) stateChanged_ = true;
        trimRange_.second = endTime_;
      }
      result.trimRangeChanged = true;
    }
  }
  result.endTimeChanged = true;
  result.endTime = endTime_;

  // Keyframes after the moment's start: rescaled or deleted inside it, moved beyond it. A
  // keyframe exactly at the start is never touched.
  if (firstKeyframeKey_ != 0) {
    // This search must come before the walk changes any times. The walk itself follows the links
    // and no longer looks at the cached order.
    const auto& order = keyframeOrder();
    const auto firstAfter = std::upper_bound(order.begin(), order.end(), s,
                                             [](KeyframingTime t, const TimedKey& entry) { return t < entry.time; });
    uint32_t currentKey = firstAfter == order.end() ? 0 : firstAfter->key;
    // A moment that is just being added has no keyframes inside it yet, so all later ones are
    // simply moved.
    bool inside = !adding || !zeroChange;
    uint32_t touchedPrevious = 0;
    for (size_t steps = 0, limit = keyframes_.size(); currentKey != 0 && steps < limit; ++steps) {
      Keyframe* k = keyframe(currentKey);
      if (k == nullptr) break;
      // Kept aside because the keyframe may be erased before the walk steps on.
      const uint32_t nextKey = k->nextKey;
      // The old end counts as inside, so a keyframe exactly there ends up at the new end. For a
      // moment at 2 s growing from 4 s to 8 s, a keyframe at 3 s has fraction 0.25 and goes to 4
      // s, while one at 7 s lies outside and moves by 4 s to 11 s.
      if (inside && k->presentationTime <= s + length) {
        if (!zeroChange) {
          // The keyframe keeps its fraction of the moment.
          const float r = Keyframing::timeDivision(k->presentationTime - s, length);
          k->presentationTime = s + KeyframingTime(std::llroundf(static_cast<float>(newDuration.count()) * r));
          result.keyframeChanges.push_back(updatedRecord(currentKey));
        } else {
          Keyframe* previous = k->previousKey == 0 ? nullptr : keyframe(k->previousKey);
          Keyframe* next = nextKey == 0 ? nullptr : keyframe(nextKey);
          if (previous != nullptr) {
            previous->nextKey = nextKey;
            // The keyframe before the first deleted one sits at or before the moment's start and
            // survives. Its record waits until the walk is over, when its next link is final.
            if (touchedPrevious == 0) touchedPrevious = k->previousKey;
          }
          if (next != nullptr) next->previousKey = k->previousKey;
          if (currentKey == firstKeyframeKey_) {
            firstKeyframeKey_ = nextKey;
            if (next != nullptr) next->previousKey = 0;
          }
          keyframes_.erase(currentKey);
          KeyframeChange deleted;
          deleted.key = currentKey;
          deleted.changeType = KeyframingChangeType::Deleted;
          result.keyframeChanges.push_back(deleted);
        }
      } else {
        inside = false;
        k->presentationTime += adding ? d : -d;
        if (currentKey == firstKeyframeKey_) k->previousKey = 0;
        result.keyframeChanges.push_back(updatedRecord(currentKey));
      }
      currentKey = nextKey;
    }
    if (touchedPrevious != 0 && keyframe(touchedPrevious) != nullptr)
      result.keyframeChanges.push_back(updatedRecord(touchedPrevious));
    if (keyframes_.empty()) firstKeyframeKey_ = 0;
  }

  // Moments: relink the changed one and move the later ones.
  if (firstMomentKey_ != 0) {
    // The walk starts at the head, so the head has to leave the deleted moment first.
    if (deleting && key == firstMomentKey_) firstMomentKey_ = m.nextKey;
    const bool linking = adding && zeroChange;
    bool later = false;
    bool placedBefore = false;
    bool previousDone = m.previousKey == 0;
    bool nextDone = m.nextKey == 0;
    uint32_t lastKey = 0;
    uint32_t currentKey = firstMomentKey_;
    for (size_t steps = 0, limit = moments_.size(); currentKey != 0 && steps < limit; ++steps) {
      Moment* current = moment(currentKey);
      if (current == nullptr) break;
      // The moment itself is neither moved nor recorded here.
      if (currentKey != key) {
        lastKey = currentKey;
        if (!later && current->presentationTime > s) {
          later = true;
          if (linking) {
            // The old previous link must be copied before it is overwritten two lines below.
            m.previousKey = current->previousKey;
            m.nextKey = currentKey;
            current->previousKey = key;
            placedBefore = true;
          }
        }
        if (deleting && !previousDone && currentKey == m.previousKey) {
          current->nextKey = m.nextKey;
          previousDone = true;
        }
        // Relinked ahead of the record below, so that the record shows the new previous link.
        if (deleting && !nextDone && currentKey == m.nextKey) {
          current->previousKey = m.previousKey;
          nextDone = true;
        }
        if (later) {
          // Only the presentation time shifts; a later moment keeps holding the same media time.
          current->presentationTime += adding ? d : -d;
          result.momentChanges.push_back(updatedMomentRecord(currentKey));
        }
      }
      currentKey = current->nextKey;
    }
    if (linking) {
      if (placedBefore) {
        // The link from the left is set after the walk. For key 3 placed between keys 1 and 2, the
        // walk has set 3 to point at both and 2 to point back at 3; here 1 gets 3 as its next.
        // Without a left neighbour the new moment becomes the head.
        if (Moment* before = m.previousKey == 0 ? nullptr : moment(m.previousKey))
          before->nextKey = key;
        else
          firstMomentKey_ = key;
      } else if (lastKey != 0) {
        // No later moment was found, so the new one goes to the end of the chain.
        moment(lastKey)->nextKey = key;
        m.previousKey = lastKey;
      }
    }
  } else if (adding && zeroChange) {
    firstMomentKey_ = key;
  }
  chainsChanged();
  return result;
}
