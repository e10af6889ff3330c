/*
 * Edits a set of keyframes, interpolates the camera view between them and turns them into director
 * track segments. The vector owns the keyframes in the order they were added, while weak links
 * from the starting keyframe give them in time order, and reads follow those links. An edit first
 * settles the links and then the quaternion signs, because each sign is chosen against the
 * previous keyframe. Interpolation relies on those signs to turn the short way between views.
 */
#include "OmniraKit/Keyframing/KeyframesManager/KeyframesManager.h"

#include <algorithm>

#include "OmniraKit/Keyframing/KeyframingConversions.h"
#include "lib-keyframingEngine/src/Easings.h"
#include "lib-keyframingEngine/src/QuatMath.h"
#include "platform/foundation/SystemLog.h"

using platform::GLKMatrix4;
using platform::GLKQuaternion;
using platform::media::Time;
using platform::media::TimeRange;

namespace {

// Below zero, two unit quaternions lie in opposite halves of the sphere, and interpolating between
// them would take the long way round.
float dot(const GLKQuaternion& a, const GLKQuaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The manager's easing numbers are the engine's less one: 0 linear, 1 to 12 the curves, and
// anything from 13 up linear too.
float eased(uint64_t easing, float fraction) {
  if (easing >= 1 && easing <= 12) return Easings::ease(static_cast<int>(easing) + 1, fraction);
  return fraction;
}

// Expects a unit quaternion and writes the matrix column by column. A quarter turn about z (z and
// w both about 0.707) gives a first column of 0, 1, 0, 0, so the x axis turns onto y.
GLKMatrix4 rotationMatrix(const GLKQuaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return GLKMatrix4{{1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, 0,  //
                     2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w, 0,  //
                     2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, 0,  //
                     0, 0, 0, 1}};
}

// An all-zero quaternion has no direction to normalise, so the identity stands in and the matrix
// still describes a rotation.
GLKQuaternion normalizedOrIdentity(const GLKQuaternion& q) {
  const GLKQuaternion n = platform::GLKQuaternionNormalize(q);
  return n == GLKQuaternion{0, 0, 0, 0} ? GLKQuaternion{} : n;
}

}  // namespace

std::shared_ptr<KeyframesManager> KeyframesManager::initWithStartTime(const Time& startTime, const Time& endTime,
                                                                      const Time& currentTime, float currentRate) {
  std::shared_ptr<KeyframesManager> manager(new KeyframesManager());
  manager->setStartTime(startTime);
  // Kept apart from the moving end time so that clearAll can restore it after moments have
  // stretched the end.
  manager->originalEndTime_ = endTime;
  manager->setEndTime(endTime);
  manager->timebase_->setTime(currentTime);
  manager->timebase_->setRate(currentRate);
  return manager;
}

KeyframesManager::~KeyframesManager() { stopEndTrigger(); }

// With the first keyframe at 3 s, a request for 5 s is cut back to 3 s, so no keyframe is left
// before the start.
void KeyframesManager::setStartTime(const Time& time) {
  startTime_ = startingKeyframe_ && time > startingKeyframe_->presentationTime() ? startingKeyframe_->presentationTime()
                                                                                 : time;
}

void KeyframesManager::setEndTime(const Time& time) {
  // Stored first, because arming the trigger reads this field.
  endTime_ = time;
  updateEndTimeTrigger();
}

// ---- Keyframes --------------------------------------------------------------------------------

KeyframesManager::KeyframePtr KeyframesManager::keyFrameForTime(const Time& time) const {
  if (!startingKeyframe_) return nullptr;
  // A time of 2 s searches from 1.995 s up to, but not including, 2.005 s. Zero is not moved back,
  // so its window starts at zero and is still 10 ms long.
  const Time start = time == Time::zero() ? Time::zero() : time - Time::make(5000000, 1000000000);
  const TimeRange window = TimeRange::make(start, Time::make(10000000, 1000000000));
  for (KeyframePtr k = startingKeyframe_; k; k = k->pair())
    if (window.containsTime(k->presentationTime())) return k;
  return nullptr;
}

// Refuses a time outside the range or too close to an existing keyframe, and changes nothing in
// either case. Otherwise it links the new keyframe into the chain and then stores it, in that
// order, since the sign pass run on storing needs the previous link.
KeyframesManager::KeyframePtr KeyframesManager::addKeyframeAtPresentationTime(const Time& time, const Time& mediaTime,
                                                                              float fov,
                                                                              const GLKMatrix4& cameraRotation,
                                                                              platform::ErrorPtr* error) {
  const bool inRange = (time >= startTime_ && time < endTime_) || time == endTime_;
  if (!inRange) {
    if (error) *error = KeyframingConversions::errorWithDescription(kKeyframesManagerErrorDomain, kKeyframesManagerOutOfRangeError, "Not in valid keyframe range");
    return nullptr;
  }
  // With a keyframe at 2 s, a new one at 2.005 s is refused because its window begins at exactly 2
  // s, while one at 1.995 s is accepted because its window ends there.
  if (keyFrameForTime(time)) {
    if (error) *error = KeyframingConversions::errorWithDescription(kKeyframesManagerErrorDomain, kKeyframesManagerKeyframeExistsError, "Already have a keyframe at this time.");
    return nullptr;
  }
  auto keyframe = Keyframe::initWithPresentationTime(time, mediaTime, fov, cameraRotation);
  if (keyframes_.empty())
    startingKeyframe_ = keyframe;
  else
    updateKeyframeLinksForNewKeyframe(keyframe);
  addKeyframeInternal(keyframe);
  return keyframe;
}

// Inserts in time order and sets the links in both directions. Adding 3 s to a chain of 1 s and 4
// s stops at 1 s, whose next is later than 3 s, and joins 1, 3 and 4. An equal time goes after the
// existing keyframe.
void KeyframesManager::updateKeyframeLinksForNewKeyframe(const KeyframePtr& k) {
  KeyframePtr p = startingKeyframe_;
  if (!p) {
    startingKeyframe_ = k;
    return;
  }
  if (k->presentationTime() < p->presentationTime()) {
    startingKeyframe_ = k;
    k->setPair(p);
    p->setPrevious(k);
    return;
  }
  for (;;) {
    const KeyframePtr next = p->pair();
    if (!next) {
      p->setPair(k);
      k->setPrevious(p);
      return;
    }
    if (k->presentationTime() < next->presentationTime()) {
      k->setPair(next);
      next->setPrevious(k);
      p->setPair(k);
      k->setPrevious(p);
      return;
    }
    p = next;
  }
}

void KeyframesManager::addKeyframeInternal(const KeyframePtr& keyframe) {
  // The links are weak, so this entry is what keeps the keyframe alive once the caller lets go.
  keyframes_.push_back(keyframe);
  flipQuatsStartingAtKeyframe(keyframe);
}

// Goes forward so that each keyframe is compared with a predecessor whose sign is already settled;
// one flip can therefore carry on down the chain. The flag is toggled, not set, because a keyframe
// that was negated earlier may now need its plain sign back.
void KeyframesManager::flipQuatsStartingAtKeyframe(const KeyframePtr& keyframe) {
  for (KeyframePtr k = keyframe; k; k = k->pair()) {
    const KeyframePtr previous = k->previous();
    const GLKQuaternion reference = previous ? previous->effectiveQuaternion() : GLKQuaternion{};
    if (dot(reference, k->effectiveQuaternion()) < 0) k->setNegate(!k->negate());
  }
}

bool KeyframesManager::containsKeyframe(const KeyframePtr& keyframe) const {
  if (!keyframe) return false;
  for (KeyframePtr k = startingKeyframe_; k; k = k->pair())
    if (k == keyframe) return true;
  return false;
}

// Changes only the view; both times and the easing stay. The update clears the sign flag, so the
// signs from here to the end of the chain must be chosen again.
bool KeyframesManager::updateKeyframe(const KeyframePtr& keyframe, float fov, const GLKMatrix4& cameraRotation) {
  if (!containsKeyframe(keyframe)) return false;
  keyframe->updateWithPresentationTime(keyframe->presentationTime(), keyframe->mediaTime(), fov, cameraRotation);
  flipQuatsStartingAtKeyframe(keyframe);
  return true;
}

// Clears the keyframe's next link, so callers that go on along the chain must read it beforehand.
// It neither releases the keyframe nor corrects the signs of those that follow.
void KeyframesManager::unlink(const KeyframePtr& keyframe) {
  const KeyframePtr next = keyframe->pair();
  if (keyframe == startingKeyframe_) {
    startingKeyframe_ = next;
    // The new first keyframe must have no predecessor, so that its sign is compared with the
    // identity.
    if (next) next->setPrevious(nullptr);
  } else {
    for (KeyframePtr p = startingKeyframe_; p; p = p->pair()) {
      if (p->pair() != keyframe) continue;
      p->setPair(next);
      if (next) next->setPrevious(p);
      break;
    }
  }
  keyframe->setPair(nullptr);
}

void KeyframesManager::removeFromArray(const KeyframePtr& keyframe) {
  const auto it = std::find(keyframes_.begin(), keyframes_.end(), keyframe);
  if (it != keyframes_.end()) keyframes_.erase(it);
}

bool KeyframesManager::deleteKeyframe(const KeyframePtr& keyframe) {
  if (!keyframe) return false;
  const bool inChain = containsKeyframe(keyframe);
  const KeyframePtr next = keyframe->pair();
  if (inChain) {
    unlink(keyframe);
    // The following keyframe now has a different predecessor, which may call for the other sign.
    if (next) flipQuatsStartingAtKeyframe(next);
  }
  removeFromArray(keyframe);
  return true;
}

// With keyframes at 0, 2 and 5 s, a time of 3 s sets only the one at 2 s, whose transition ends
// later. The last keyframe starts no transition and keeps its easing. A time before the first
// keyframe changes nothing.
void KeyframesManager::updateEasing(uint64_t easing, const Time& presentationTime) {
  if (!startingKeyframe_ || presentationTime < startingKeyframe_->presentationTime()) return;
  for (KeyframePtr k = startingKeyframe_; k; k = k->pair()) {
    const KeyframePtr next = k->pair();
    if (next && next->presentationTime() > presentationTime) k->setEasing(easing);
  }
}

// Uses the same test as updateEasing but stops at the first match. Before the first keyframe, and
// from the last one on, the answer is 0, linear.
uint64_t KeyframesManager::easingForPresentationTime(const Time& time) const {
  if (!startingKeyframe_ || time < startingKeyframe_->presentationTime()) return 0;
  for (KeyframePtr k = startingKeyframe_; k; k = k->pair()) {
    const KeyframePtr next = k->pair();
    if (next && next->presentationTime() > time) return k->easing();
  }
  return 0;
}

std::vector<Time> KeyframesManager::getKeyframeTimes() const {
  std::vector<Time> times;
  for (KeyframePtr k = startingKeyframe_; k; k = k->pair()) times.push_back(k->presentationTime());
  return times;
}

void KeyframesManager::logRotation(const GLKMatrix4& rotation) {
  platform::SystemLog::write("OmniraKit", "KeyframesManager", platform::LogType::Debug,
                             KeyframingConversions::rotationDescription(rotation));
}

// ---- View -------------------------------------------------------------------------------------

KeyframesManager::KeyframePtr KeyframesManager::defaultKeyframeAtTime(const Time& time) {
  return Keyframe::initWithPresentationTime(time, time, 100.0f, platform::GLKMatrix4Identity);
}

float KeyframesManager::fractionalPositionOfTime(const Time& time, const TimeRange& range) {
  return KeyframingConversions::fractionalPositionOfTime(time, range);
}

// Before the first keyframe, from the last one on and with a single keyframe, this returns the
// stored object itself, so changing the result changes the chain. Between two keyframes the result
// is a new object that belongs to no chain.
KeyframesManager::KeyframePtr KeyframesManager::keyframeAnimationPositionForTime(const Time& time) const {
  if (time < startTime_ || time >= endTime_) return nullptr;
  if (!startingKeyframe_) return defaultKeyframeAtTime(time);
  const KeyframePtr first = startingKeyframe_;
  if (time < first->presentationTime()) return resultKeyframeAtTime(time, first, first);
  for (KeyframePtr p = first;;) {
    const KeyframePtr next = p->pair();
    if (!next) return resultKeyframeAtTime(time, p, p);
    // A time exactly on a later keyframe ends the transition before it, with fraction 1, rather
    // than starting the next one.
    if (time <= next->presentationTime()) return resultKeyframeAtTime(time, p, next);
    p = next;
  }
}

// Runs a Catmull-Rom spline from q1 to q2, with q0 and q3 as the outer points that shape the curve
// at each end. Passing the same keyframe twice returns it unchanged, which also avoids a range of
// zero length.
KeyframesManager::KeyframePtr KeyframesManager::resultKeyframeAtTime(const Time& time, const KeyframePtr& a,
                                                                     const KeyframePtr& b) const {
  if (a == b) return a;
  const float fraction =
      fractionalPositionOfTime(time, TimeRange::fromTimeToTime(a->presentationTime(), b->presentationTime()));
  const GLKQuaternion identity{};
  const GLKQuaternion q1 = a->effectiveQuaternion();
  const GLKQuaternion q2 = b->effectiveQuaternion();
  // Without an earlier keyframe, the outer point depends on the clip's start: a first keyframe at
  // the start repeats its own rotation, while one at 2 s in a clip starting at 0 s uses the
  // identity.
  GLKQuaternion q0 = identity;
  if (const KeyframePtr before = a->previous())
    q0 = before->effectiveQuaternion();
  else if (a->presentationTime() <= startTime_)
    q0 = q1;
  // The far end mirrors this: the next keyframe if there is one, q2 itself when b is at the end,
  // otherwise the identity, with its sign matched to q2 so that the curve does not swing the long
  // way.
  GLKQuaternion q3 = q2;
  if (const KeyframePtr after = b->pair())
    q3 = after->effectiveQuaternion();
  else if (b->presentationTime() < endTime_)
    q3 = dot(identity, q2) < 0 ? GLKQuaternion{0, 0, 0, -1} : identity;
  // The easing comes from the keyframe that starts the transition and shapes both the rotation and
  // the field of view.
  const float e = eased(a->easing(), fraction);
  const auto spline = QuatMath::qCatmullRom(QuatMath::GLKQuatToSimdQuat(q0), QuatMath::GLKQuatToSimdQuat(q1),
                                            QuatMath::GLKQuatToSimdQuat(q2), QuatMath::GLKQuatToSimdQuat(q3), e);
  // The spline's result need not have unit length, which rotationMatrix requires.
  const GLKQuaternion q = platform::GLKQuaternionNormalize(normalizedOrIdentity(QuatMath::simdQuatToGLKQuat(spline)));
  // From 60 to 100 with an eased fraction of 0.25, this gives 70.
  const float fov = a->fov() + e * (b->fov() - a->fov());
  // Media time runs linearly whatever the easing.
  const Time media = a->mediaTime() + (b->mediaTime() - a->mediaTime()).multiplyByFloat64(fraction);
  // Creation derives the quaternion again from this matrix, with no negation, easing 0 and no
  // links.
  return Keyframe::initWithPresentationTime(time, media, fov, rotationMatrix(q));
}

// ---- Director track ---------------------------------------------------------------------------

MotionMap::Segments KeyframesManager::motionSegmentsForKeyframes() const {
  // The 16 matrix values keep their storage order and the field of view goes to its own index;
  // entries not written here stay zero. The stored matrix is used, so sign flips have no effect on
  // the track.
  const auto segmentOf = [](const Keyframe& k) {
    std::vector<double> motion(MotionSegment::kMotionArrayCount);
    for (int i = 0; i < 16; ++i) motion[i] = k.cameraRotation().m[i];
    motion[MotionSegment::kFieldOfViewIndex] = k.fov();
    return MotionSegment::initWithMotionArray(std::move(motion), k.presentationTime(), k.easing());
  };
  MotionMap::Segments segments;
  // Two default views, at the start and the end, give the track a constant view over the whole
  // range.
  if (!startingKeyframe_) {
    segments.push_back(segmentOf(*defaultKeyframeAtTime(startTime_)));
    segments.push_back(segmentOf(*defaultKeyframeAtTime(endTime_)));
    return segments;
  }
  if (startingKeyframe_->presentationTime() > startTime_) segments.push_back(segmentOf(*startingKeyframe_));
  KeyframePtr last;
  // The starting keyframe exists here, so the loop runs at least once and last is set when it is
  // read below.
  for (KeyframePtr k = startingKeyframe_; k; k = k->pair()) {
    segments.push_back(segmentOf(*k));
    last = k;
  }
  if (last->presentationTime() < endTime_) segments.push_back(segmentOf(*last));
  return segments;
}

std::shared_ptr<MotionMap> KeyframesManager::keyframeMotionMapWithStabilizationFilePath(
    const std::string& stabilizationFilePath, uint64_t punchAspectRatio, bool isPortrait,
    std::optional<std::string> name) const {
  return MotionMap::initWithMotionSegmentsStabilizationFilePath(motionSegmentsForKeyframes(), stabilizationFilePath,
                                                                punchAspectRatio, isPortrait, std::move(name));
}

// Differs from the file path form only in where the stabilization comes from; both build the
// segments from the chain as it stands at the call.
std::shared_ptr<MotionMap> KeyframesManager::keyframeMotionMapWithStabilizationArray(
    std::optional<MotionMap::Samples> stabilizationArray, uint64_t punchAspectRatio, bool isPortrait,
    std::optional<std::string> name) const {
  return MotionMap::initWithMotionSegmentsStabilizationArray(motionSegmentsForKeyframes(), std::move(stabilizationArray),
                                                             punchAspectRatio, isPortrait, std::move(name));
}
