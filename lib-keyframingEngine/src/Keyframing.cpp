/*
 * Supplies the view used when there are no keyframes, and turns time offsets into float fractions:
 * 500000 of 2000000 gives 0.25.
 */
#include "lib-keyframingEngine/src/Keyframing.h"

namespace Keyframing {

std::unique_ptr<Keyframe> defaultKeyframeAt(KeyframingTime time) {
  return std::make_unique<Keyframe>(time, time, 100.0f, Quat::Quaternion(), EaseInOutQuad, false, 180.0f);
}

// A zero b gives infinity or NaN, not an error.
float timeDivision(KeyframingTime a, KeyframingTime b) {
  return (static_cast<float>(a.count()) / 1000000.0f) / (static_cast<float>(b.count()) / 1000000.0f);
}

float fractionalPositionOfTimeInTimeRange(KeyframingTime time, KeyframingTime rangeStart, KeyframingTime rangeDuration) {
  return timeDivision(time - rangeStart, rangeDuration);
}

}  // namespace Keyframing
