/*
 * Edits and queries a timeline of keyframes, kept in a map by key and linked both ways in time
 * order, with key 0 meaning no link. Adding and deleting relink the neighbours, then correct
 * quaternion signs along the chain, and return change records with which a client can follow. Most
 * single-value updates just answer with success or a reason. Queries by time search a cached list
 * in chain order, so an edit of links or times must call chainsChanged. The add, delete and update
 * methods set stateChanged_ when they change something, and saving the state clears it.
 */
#include "lib-keyframingEngine/src/KeyframingEngine.h"

#include <algorithm>

#include "lib-keyframingEngine/src/KeyframingChain.h"

namespace {

// Reaches 5 ms to either side, ends included: beside a keyframe at 1 s, a new one at 1.005 s is
// refused and one a microsecond later is accepted.
constexpr KeyframingTime kKeyframeWindow{5000};
// Used when blur is switched on for all transitions, and as the answer for times that no keyframe
// covers.
constexpr float kDefaultShutterAngle = 180.0f;
constexpr const char* kBrokenLink = "Map failed to find keyframe that should have been there.";
constexpr const char* kNoKeyframeToUpdate = "Does not contain keyframe to update.";

// A failed result has no change records, so there is nothing for a client to apply.
KeyframingEngine::ResultPtr failedResult(const char* message) {
  auto result = std::make_unique<KeyframingModificationResult>();
  result->failed = true;
  result->errorMessage = message;
  return result;
}

KeyframeChange deletedRecord(uint32_t key) {
  KeyframeChange change;
  change.key = key;
  change.changeType = KeyframingChangeType::Deleted;
  return change;
}

}  // namespace

void KeyframingEngine::initWith(KeyframingTime start, KeyframingTime end) { initWith(start, end, {16, 9}, 4); }

void KeyframingEngine::initWith(KeyframingTime start, KeyframingTime end, std::pair<uint32_t, uint32_t> aspect) {
  initWith(start, end, aspect, 4);
}

// Sets just the timeline and the two view settings. Keyframes, moments and trim range already held
// stay as they are, and so does stateChanged_.
void KeyframingEngine::initWith(KeyframingTime start, KeyframingTime end, std::pair<uint32_t, uint32_t> aspect,
                                int stabilizationState) {
  startTime_ = start;
  endTime_ = end;
  // The end without any moments, to which the timeline returns when the last moment is deleted or
  // everything is cleared.
  originalEndTime_ = end;
  aspectRatio_ = aspect;
  stabilizationState_ = stabilizationState;
}

// Null for an unknown key and also for 0, which is not given out or restored as a key; callers
// rely on this to pass a link or search result straight in. The pointer survives the adding of
// other keyframes but not the erasing of this one.
Keyframe* KeyframingEngine::keyframe(uint32_t key) {
  const auto it = keyframes_.find(key);
  return it == keyframes_.end() ? nullptr : &it->second;
}

const Keyframe* KeyframingEngine::keyframe(uint32_t key) const {
  const auto it = keyframes_.find(key);
  return it == keyframes_.end() ? nullptr : &it->second;
}

const Keyframe* KeyframingEngine::getKeyframeForKey(uint32_t key) const { return key == 0 ? nullptr : keyframe(key); }

// Rebuilt from the chain when the flag is not set. The binary searches depend on the chain being
// in time order, and a keyframe that is not linked does not appear here.
const std::vector<KeyframingEngine::TimedKey>& KeyframingEngine::keyframeOrder() const {
  if (!keyframeOrderValid_) {
    keyframeOrder_.clear();
    KeyframingChain::forEach(keyframes_, firstKeyframeKey_,
                             [this](uint32_t key, const Keyframe& k) { keyframeOrder_.push_back({k.presentationTime, key}); });
    keyframeOrderValid_ = true;
  }
  return keyframeOrder_;
}

std::vector<KeyframingTime> KeyframingEngine::getKeyframeTimes() const {
  std::vector<KeyframingTime> times;
  for (const TimedKey& entry : keyframeOrder()) times.push_back(entry.time);
  return times;
}

// Copies the keyframe as it is now, so links must be final before the call. An unknown key throws
// from at().
KeyframeChange KeyframingEngine::updatedRecord(uint32_t key) const {
  const Keyframe& k = keyframes_.at(key);
  KeyframeChange change;
  change.key = key;
  change.changeType = KeyframingChangeType::Updated;
  change.presentationTime = k.presentationTime;
  change.previousKey = k.previousKey;
  change.nextKey = k.nextKey;
  change.easing = k.easing;
  change.motionBlurEnabled = k.motionBlurEnabled;
  change.motionBlurShutterAngle = k.motionBlurShutterAngle;
  return change;
}

// A quaternion and its negative are the same rotation, but blending two of opposite sign takes the
// long way round. From the given keyframe to the end of the chain, each is therefore flipped if
// its dot product with the one before is negative. After (0, 0, 0, 1), a rotation of (0, 0, 0, -1)
// gives -1, so it is negated and the two agree.
void KeyframingEngine::flipQuatsStartingAt(uint32_t key) {
  Keyframe* current = keyframe(key);
  if (current == nullptr) return;
  const Keyframe* previous = current->previousKey == 0 ? nullptr : keyframe(current->previousKey);
  // Without a predecessor the keyframe is compared with itself and keeps its sign.
  Quat::Quaternion reference = (previous ? previous : current)->effectiveQuaternion();
  // Bounded by the map size, as every chain walk.
  for (size_t steps = 0; current != nullptr && steps < keyframes_.size(); ++steps) {
    // Toggled, not set, because the effective quaternion already includes the current flag.
    if (Quat::dotProduct(reference, current->effectiveQuaternion()) < 0) current->negate = !current->negate;
    // Read again after a possible flip, since the next keyframe has to agree with the sign now in
    // use.
    reference = current->effectiveQuaternion();
    current = current->nextKey == 0 ? nullptr : keyframe(current->nextKey);
  }
}

// Links a keyframe that is already in the map into the chain and returns records of the neighbours
// it changed; the record of the new one is left to the caller. With key 1 at 0 s and key 2 at 4 s,
// adding key 3 at 2 s gives the chain 1, 3, 2 and records for 1 and 2.
std::vector<KeyframeChange> KeyframingEngine::updateKeyframeLinksFor(uint32_t key, Keyframe& added) {
  std::vector<KeyframeChange> records;
  uint32_t pKey = firstKeyframeKey_;
  Keyframe* p = keyframe(pKey);
  if (p == nullptr) return records;
  // Earlier than the head: the new keyframe becomes the head and just the old head changes.
  if (added.presentationTime < p->presentationTime) {
    firstKeyframeKey_ = key;
    added.nextKey = pKey;
    p->previousKey = key;
    records.push_back(updatedRecord(pKey));
    return records;
  }
  // The caller must have ruled out an equal time, which would end the loop with nothing linked.
  for (size_t steps = 0; p->presentationTime < added.presentationTime && steps < keyframes_.size(); ++steps) {
    // The end of the chain was reached, so the new keyframe goes last and keeps a next link of 0.
    if (p->nextKey == 0) {
      p->nextKey = key;
      added.previousKey = pKey;
      records.push_back(updatedRecord(pKey));
      break;
    }
    const uint32_t nKey = p->nextKey;
    Keyframe* n = keyframe(nKey);
    if (n == nullptr) break;
    if (added.presentationTime < n->presentationTime) {
      added.nextKey = nKey;
      n->previousKey = key;
      p->nextKey = key;
      added.previousKey = pKey;
      records.push_back(updatedRecord(pKey));
      records.push_back(updatedRecord(nKey));
      break;
    }
    pKey = nKey;
    p = n;
  }
  return records;
}

KeyframingEngine::ResultPtr KeyframingEngine::addKeyframe(KeyframingTime presentationTime, float fov,
                                                          const Quat::Quaternion& rotation, KeyframeEasing easing,
                                                          bool motionBlurEnabled, float motionBlurShutterAngle) {
  if (presentationTime < startTime_ || presentationTime > endTime_) return failedResult("Not in valid keyframe range.");
  // This refuses near neighbours as well, since the lookup accepts anything within the window.
  if (keyframeKeyFor(presentationTime) != 0) return failedResult("Already have a keyframe at this time.");
  // Key 0 means none: a counter that would hand it out again is exhausted.
  if (nextKeyframeKey_ == 0) return failedResult("Keyframe failed to insert.");
  // The media time is fixed at this point from the moments that exist now.
  const KeyframingTime mediaTime = mediaTimeForPresentationTime(presentationTime).first;
  const uint32_t key = nextKeyframeKey_++;
  auto [it, inserted] =
      keyframes_.try_emplace(key, presentationTime, mediaTime, fov, rotation, easing, motionBlurEnabled, motionBlurShutterAngle);
  if (!inserted) return failedResult("Keyframe failed to insert.");
  // Nothing from here until the links are set may ask for the time order, or it would be rebuilt
  // and kept without the new keyframe.
  chainsChanged();
  auto result = std::make_unique<KeyframingModificationResult>();
  if (firstKeyframeKey_ != 0) {
    std::vector<KeyframeChange> neighbours = updateKeyframeLinksFor(key, it->second);
    // Taken after the linking so that the record carries both links; it is placed ahead of the
    // neighbours' records.
    KeyframeChange added = updatedRecord(key);
    added.changeType = KeyframingChangeType::Added;
    result->keyframeChanges.push_back(added);
    result->keyframeChanges.insert(result->keyframeChanges.end(), neighbours.begin(), neighbours.end());
  } else {
    firstKeyframeKey_ = key;
    KeyframeChange added = updatedRecord(key);
    added.changeType = KeyframingChangeType::Added;
    result->keyframeChanges.push_back(added);
  }
  // Must follow the linking, because the sign is judged against the previous keyframe.
  flipQuatsStartingAt(key);
  stateChanged_ = true;
  return result;
}

// Takes the keyframe out of the chain, joins its neighbours and then erases it. For the chain 1,
// 2, 3, deleting 2 returns records for 1, for 3 and then for the deleted 2.
KeyframingEngine::ResultPtr KeyframingEngine::deleteKeyframe(uint32_t key) {
  if (key == 0) return failedResult("No keyframe to delete.");
  Keyframe* target = keyframe(key);
  if (target == nullptr) return failedResult("No keyframe found to delete.");
  auto result = std::make_unique<KeyframingModificationResult>();
  // A broken link does not stop the deletion; the caller learns of it as a warning on a
  // successful result, since its records are valid and it must apply them.
  const auto brokenLink = [&] { result->warningMessage = kBrokenLink; };
  if (key == firstKeyframeKey_) {
    if (target->nextKey != 0) {
      Keyframe* next = keyframe(target->nextKey);
      if (next != nullptr) {
        firstKeyframeKey_ = target->nextKey;
        // Cleared before the sign pass, which would otherwise look up the keyframe being deleted
        // as its reference.
        next->previousKey = 0;
        flipQuatsStartingAt(firstKeyframeKey_);
        result->keyframeChanges.push_back(updatedRecord(firstKeyframeKey_));
      } else {
        firstKeyframeKey_ = 0;
        brokenLink();
      }
    } else {
      firstKeyframeKey_ = 0;
    }
  } else {
    // The predecessor is searched from the head by its next link and not taken from the target's
    // previous link, so a mismatch between the two shows up as a broken link.
    uint32_t previousKey = firstKeyframeKey_;
    Keyframe* previous = keyframe(previousKey);
    for (size_t steps = 0; previous != nullptr && previous->nextKey != key && steps < keyframes_.size(); ++steps) {
      previousKey = previous->nextKey;
      previous = previousKey == 0 ? nullptr : keyframe(previousKey);
    }
    if (previous == nullptr || previous->nextKey != key) {
      brokenLink();
    } else {
      previous->nextKey = target->nextKey;
      result->keyframeChanges.push_back(updatedRecord(previousKey));
      if (target->nextKey != 0) {
        Keyframe* next = keyframe(target->nextKey);
        if (next != nullptr) {
          next->previousKey = previousKey;
          // The two keyframes now side by side were not compared before, so their signs may
          // disagree.
          flipQuatsStartingAt(target->nextKey);
          result->keyframeChanges.push_back(updatedRecord(target->nextKey));
        } else {
          brokenLink();
        }
      }
    }
  }
  // Erased last, since the target's links are read up to here.
  keyframes_.erase(key);
  chainsChanged();
  result->keyframeChanges.push_back(deletedRecord(key));
  stateChanged_ = true;
  return result;
}

// A new rotation resets the negate flag, so the signs from this keyframe to the end of the chain
// have to be worked out again.
KeyframingEngine::EditAnswer KeyframingEngine::updateKeyframe(uint32_t key, float fov, const Quat::Quaternion& rotation) {
  Keyframe* k = keyframe(key);
  if (k == nullptr) return {false, kNoKeyframeToUpdate};
  k->fov = fov;
  k->setRotationQuaternion(rotation);
  flipQuatsStartingAt(key);
  stateChanged_ = true;
  return {true, nullptr};
}

// The fov has no bearing on quaternion signs, so no sign pass is needed. Setting the value it
// already has still counts as a change.
KeyframingEngine::EditAnswer KeyframingEngine::updateKeyframe(uint32_t key, float fov) {
  Keyframe* k = keyframe(key);
  if (k == nullptr) return {false, kNoKeyframeToUpdate};
  k->fov = fov;
  stateChanged_ = true;
  return {true, nullptr};
}

KeyframingEngine::EditAnswer KeyframingEngine::updateKeyframe(uint32_t key, const Quat::Quaternion& rotation) {
  Keyframe* k = keyframe(key);
  if (k == nullptr) return {false, kNoKeyframeToUpdate};
  k->setRotationQuaternion(rotation);
  flipQuatsStartingAt(key);
  stateChanged_ = true;
  return {true, nullptr};
}

// The last keyframe is accepted too, though its easing has no effect until a later keyframe
// follows it.
KeyframingEngine::EditAnswer KeyframingEngine::updateKeyframe(uint32_t key, KeyframeEasing easing) {
  Keyframe* k = keyframe(key);
  if (k == nullptr) return {false, kNoKeyframeToUpdate};
  if (k->easing == easing) return {false, "Keyframe was already set to that easing"};
  k->easing = easing;
  stateChanged_ = true;
  return {true, nullptr};
}

KeyframingEngine::EditAnswer KeyframingEngine::updateKeyframeMotionBlur(uint32_t key, bool enabled, float shutterAngle) {
  Keyframe* k = keyframe(key);
  if (k == nullptr) return {false, kNoKeyframeToUpdate};
  // Compared before the values are overwritten; an identical setting is answered as a refusal and
  // does not mark the state as changed.
  const bool same = k->motionBlurEnabled == enabled && k->motionBlurShutterAngle == shutterAngle;
  k->motionBlurEnabled = enabled;
  k->motionBlurShutterAngle = shutterAngle;
  if (same) return {false, "Keyframe was already set to that motion blur setting"};
  stateChanged_ = true;
  return {true, nullptr};
}

// Works on keyframes that start a transition, meaning those with a next link: of three linked
// keyframes two are updated and the last keeps its easing. Having no transition and having nothing
// to change are refused with different reasons.
KeyframingEngine::EditAnswer KeyframingEngine::updateAllKeyframeTransitionsToEasing(KeyframeEasing easing) {
  constexpr const char* kNoTransitions = "No keyframe transitions to update to that easing";
  bool anyTransition = false;
  bool changed = false;
  for (auto& [key, k] : keyframes_) {
    if (k.nextKey == 0) continue;
    anyTransition = true;
    if (k.easing != easing) {
      k.easing = easing;
      changed = true;
    }
  }
  if (!anyTransition) return {false, kNoTransitions};
  if (!changed) return {false, "All keyframe transitions already set to that easing"};
  stateChanged_ = true;
  return {true, nullptr};
}

// Goes by the blur flag alone, so unlike the updates of all transitions it also reaches the last
// keyframe.
KeyframingEngine::EditAnswer KeyframingEngine::updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float shutterAngle) {
  bool anyEnabled = false;
  bool changed = false;
  for (auto& [key, k] : keyframes_) {
    if (!k.motionBlurEnabled) continue;
    anyEnabled = true;
    if (k.motionBlurShutterAngle != shutterAngle) {
      k.motionBlurShutterAngle = shutterAngle;
      changed = true;
    }
  }
  if (!anyEnabled) return {false, "No motion blur enabled keyframes to update to that motion blur shutter angle."};
  if (!changed) return {false, "All motion blur enabled keyframes already set to that motion blur shutter angle."};
  stateChanged_ = true;
  return {true, nullptr};
}

// Returns a record for each keyframe it switches, as a client cannot tell from the call which ones
// those are.
KeyframingEngine::ResultPtr KeyframingEngine::updateAllKeyframeTransitionsToMotionBlurEnabled(bool enabled) {
  auto result = std::make_unique<KeyframingModificationResult>();
  bool anyTransition = false;
  for (auto& [key, k] : keyframes_) {
    if (k.nextKey == 0) continue;
    anyTransition = true;
    if (k.motionBlurEnabled == enabled) continue;
    k.motionBlurEnabled = enabled;
    // Switching on starts from the default angle, whatever was stored before. Switching off keeps
    // the angle, and a keyframe that is already on keeps its own.
    if (enabled) k.motionBlurShutterAngle = kDefaultShutterAngle;
    result->keyframeChanges.push_back(updatedRecord(key));
  }
  if (!anyTransition) return failedResult("No keyframe transitions found to set to that motion blur enabled state.");
  if (result->keyframeChanges.empty()) return failedResult("All keyframe transitions already set to that motion blur enabled state.");
  stateChanged_ = true;
  return result;
}

// Before the first keyframe the search gives key 0 and the edit is refused; after the last one it
// reaches the last keyframe. Unlike the update by key, setting the easing already in place counts
// as success.
KeyframingEngine::EditAnswer KeyframingEngine::updateEasingForPresentationTime(KeyframeEasing easing, KeyframingTime time) {
  Keyframe* k = keyframe(findKeyframeKeyCorrespondingWithTransitionAtTime(time));
  if (k == nullptr) return {false, "Presentation time does not correspond with a keyframe transition to update."};
  if (k->easing != easing) {
    k->easing = easing;
    stateChanged_ = true;
  }
  return {true, nullptr};
}

KeyframingEngine::EditAnswer KeyframingEngine::updateMotionBlurForPresentationTime(bool enabled, float shutterAngle,
                                                                                  KeyframingTime time) {
  Keyframe* k = keyframe(findKeyframeKeyCorrespondingWithTransitionAtTime(time));
  if (k == nullptr) return {false, "Presentation time does not correspond with a keyframe transition to update."};
  if (k->motionBlurEnabled != enabled || k->motionBlurShutterAngle != shutterAngle) {
    k->motionBlurEnabled = enabled;
    k->motionBlurShutterAngle = shutterAngle;
    stateChanged_ = true;
  }
  return {true, nullptr};
}

// Returns a keyframe within the window, not necessarily the nearest: with keyframes at 0 and 8 ms,
// a query at 4 ms may give either. The lower bound stops at 0, so a query at 3 ms covers 0 to 8
// ms.
uint32_t KeyframingEngine::keyframeKeyFor(KeyframingTime time) const {
  const KeyframingTime low = std::max(KeyframingTime(0), time - kKeyframeWindow);
  const KeyframingTime high = time + kKeyframeWindow;
  for (const auto& [key, k] : keyframes_)
    if (k.presentationTime >= low && k.presentationTime <= high) return key;
  return 0;
}

// A time exactly on a keyframe belongs to the transition that starts there, whereas the
// interpolation uses the section that ends there. With key 1 at 1 s and key 2 at 3 s, 2.9 s gives
// 1, 3 s gives 2 and 0.5 s gives 0.
uint32_t KeyframingEngine::findKeyframeKeyCorrespondingWithTransitionAtTime(KeyframingTime time) const {
  const auto& order = keyframeOrder();
  // The last keyframe at or before the time.
  const auto after = std::upper_bound(order.begin(), order.end(), time,
                                      [](KeyframingTime t, const TimedKey& entry) { return t < entry.time; });
  return after == order.begin() ? 0 : std::prev(after)->key;
}

// The fallback easing is the same as that of the default view.
KeyframeEasing KeyframingEngine::easingForPresentationTime(KeyframingTime time) const {
  const Keyframe* k = keyframe(findKeyframeKeyCorrespondingWithTransitionAtTime(time));
  return k ? k->easing : EaseInOutQuad;
}

std::pair<bool, float> KeyframingEngine::motionBlurForPresentationTime(KeyframingTime time) const {
  const Keyframe* k = keyframe(findKeyframeKeyCorrespondingWithTransitionAtTime(time));
  return k ? std::pair{k->motionBlurEnabled, k->motionBlurShutterAngle} : std::pair{false, kDefaultShutterAngle};
}

// True from the first keyframe up to but not including the last: with keyframes at 1 s and 3 s, 1
// s is inside and 3 s is not. With a single keyframe it is false for any time.
bool KeyframingEngine::insideSection(KeyframingTime time) const {
  const auto& order = keyframeOrder();
  const auto after = std::upper_bound(order.begin(), order.end(), time,
                                      [](KeyframingTime t, const TimedKey& entry) { return t < entry.time; });
  return after != order.begin() && after != order.end();
}

// Looks at pairs of neighbouring keyframes, so a blur flag on the last keyframe does not count.
// Without a valid trim range the whole timeline is considered, whatever the argument says.
bool KeyframingEngine::isMotionBlurActive(bool honourTrimRange) const {
  const bool honour = honourTrimRange && validTrimRange();
  const auto& order = keyframeOrder();
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    const Keyframe* start = keyframe(order[i].key);
    if (start == nullptr || !start->motionBlurEnabled) continue;
    if (!honour) return true;
    const KeyframingTime s = order[i].time;
    const KeyframingTime e = order[i + 1].time;
    // Sections come in time order, so the first blurred one starting at or after the trim start
    // settles the answer: if it begins at or beyond the trim end, so do the rest. For a trim of 2
    // s to 4 s, a section from 5 s gives false.
    if (s >= trimRange_.first) return s < trimRange_.second;
    // Reached for sections that start before the trim range. One from 1 s to 3 s overlaps a trim
    // starting at 2 s; one from 1 s to 2 s merely touches it and the search goes on.
    if (trimRange_.first < e) return true;
  }
  return false;
}

// Aspect ratio and stabilization do not count, so an engine with changed settings can still be
// called initial.
bool KeyframingEngine::isCurrentStateInitial() const { return keyframes_.empty() && moments_.empty() && !validTrimRange(); }

// False means refused, not unchanged: setting the current ratio again returns true without marking
// a change.
bool KeyframingEngine::setAspectRatio(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return false;
  if (aspectRatio_ != std::pair{width, height}) {
    aspectRatio_ = {width, height};
    stateChanged_ = true;
  }
  return true;
}

void KeyframingEngine::setStabilizationState(int state) {
  if (stabilizationState_ != state) {
    stabilizationState_ = state;
    stateChanged_ = true;
  }
}

// A negative time on either side means that no range is set; 0 is a valid trim time.
bool KeyframingEngine::validTrimRange() const {
  return trimRange_.first >= KeyframingTime(0) && trimRange_.second >= KeyframingTime(0);
}

// The range must lie within the timeline, whose ends are allowed, and it may have zero length.
bool KeyframingEngine::setTrimRange(KeyframingTime start, KeyframingTime end) {
  if (end < start || start < startTime_ || end > endTime_) return false;
  if (trimRange_ != std::pair{start, end}) {
    trimRange_ = {start, end};
    stateChanged_ = true;
  }
  return true;
}

void KeyframingEngine::clearTrimRange() {
  // Clearing when no range is set is not a change, so the mark is left alone.
  if (trimRange_.first >= KeyframingTime(0) || trimRange_.second >= KeyframingTime(0)) stateChanged_ = true;
  trimRange_ = {KeyframingTime(-1), KeyframingTime(-1)};
}

// The key counters are not reset, so keys of removed elements are not given out again. The trim
// range and the view settings also stay.
void KeyframingEngine::clearAll() {
  keyframes_.clear();
  moments_.clear();
  firstKeyframeKey_ = 0;
  firstMomentKey_ = 0;
  // With the moments gone, the time they added to the timeline goes too.
  endTime_ = originalEndTime_;
  chainsChanged();
}
