// The interpolated view of KeyframingEngine at a presentation time.
#include <algorithm>
#include <cmath>

#include "lib-keyframingEngine/src/Easings.h"
#include "lib-keyframingEngine/src/KeyframingEngine.h"
#include "lib-keyframingEngine/src/Keyframing.h"

// Null means there is no view: the time is outside the timeline or a link leads nowhere. Before
// the first keyframe and after the last one that keyframe's view is held, which is requested by
// passing it as both start and end.
std::unique_ptr<Keyframe> KeyframingEngine::keyframeAnimationPositionForTime(KeyframingTime time) const {
  if (time < startTime_ || time > endTime_) return nullptr;
  if (firstKeyframeKey_ == 0) return Keyframing::defaultKeyframeAt(time);
  const Keyframe* first = keyframe(firstKeyframeKey_);
  if (first == nullptr) return nullptr;
  if (time < first->presentationTime) return resultKeyframeAtTimeBetweenSectionStartAndEnd(time, *first, *first);
  // The section starts at the last keyframe strictly before the time (so at exactly a keyframe's
  // time it is the section that ends there), or at the first keyframe.
  const auto& order = keyframeOrder();
  const auto atOrAfter = std::lower_bound(order.begin(), order.end(), time,
                                          [](const TimedKey& entry, KeyframingTime t) { return entry.time < t; });
  // The order holds at least the first keyframe here, so the entry can be read. With keyframes at
  // 1 s and 3 s, a time of exactly 3 s picks the one at 1 s and gives fraction 1.
  const auto startEntry = atOrAfter == order.begin() ? order.begin() : std::prev(atOrAfter);
  const Keyframe* start = keyframe(startEntry->key);
  if (start == nullptr) return nullptr;
  if (start->nextKey == 0) return resultKeyframeAtTimeBetweenSectionStartAndEnd(time, *start, *start);
  const Keyframe* end = keyframe(start->nextKey);
  if (end == nullptr) return nullptr;
  return resultKeyframeAtTimeBetweenSectionStartAndEnd(time, *start, *end);
}

std::unique_ptr<Keyframe> KeyframingEngine::resultKeyframeAtTimeBetweenSectionStartAndEnd(KeyframingTime time,
                                                                                          const Keyframe& start,
                                                                                          const Keyframe& end) const {
  // A held view carries the keyframe's own presentation time, not the time asked for.
  if (&start == &end)
    return std::make_unique<Keyframe>(start.presentationTime, start.mediaTime, start.fov, start.rotationQuaternion,
                                      EaseInOutQuad, false, 180.0f);
  // For a section from 1 s to 3 s, a time of 1.5 s gives 0.25.
  const float fraction = Keyframing::timeDivision(time - start.presentationTime, end.presentationTime - start.presentationTime);
  const Keyframe* before = start.previousKey == 0 ? nullptr : keyframe(start.previousKey);
  const Keyframe* after = end.nextKey == 0 ? nullptr : keyframe(end.nextKey);
  // The spline needs a neighbour on each side of the section; at an end of the chain the section's
  // own keyframe takes that place.
  const Quat::Quaternion q0 = (before ? *before : start).effectiveQuaternion();
  const Quat::Quaternion q3 = (after ? *after : end).effectiveQuaternion();
  // The starting keyframe's easing shapes rotation, fov and shutter angle alike.
  const float eased = Easings::ease(start.easing, fraction);
  const Quat::Quaternion rotation =
      Quat::normalize(Quat::qCatmullRom(q0, start.effectiveQuaternion(), end.effectiveQuaternion(), q3, eased));
  const float fov = (end.fov - start.fov) * eased + start.fov;
  const float angle = (end.motionBlurShutterAngle - start.motionBlurShutterAngle) * eased + start.motionBlurShutterAngle;
  // Media time runs linearly through the section whatever the easing.
  const KeyframingTime mediaTime =
      start.mediaTime +
      KeyframingTime(std::llroundf(fraction * static_cast<float>((end.mediaTime - start.mediaTime).count())));
  return std::make_unique<Keyframe>(time, mediaTime, fov, rotation, start.easing, start.motionBlurEnabled, angle);
}
