#pragma once
// Helpers of the keyframe interpolation: the view without keyframes and the single-precision
// time fractions the interpolation is defined by.
#include <memory>

#include "lib-keyframingEngine/src/Keyframe.h"
#include "lib-keyframingEngine/src/KeyframingTime.h"

namespace Keyframing {

// Fov 100, identity rotation, media time = time, easing 4, motion blur off at 180°.
std::unique_ptr<Keyframe> defaultKeyframeAt(KeyframingTime time);
// (a / 1e6) ÷ (b / 1e6), both converted to float first.
float timeDivision(KeyframingTime a, KeyframingTime b);
float fractionalPositionOfTimeInTimeRange(KeyframingTime time, KeyframingTime rangeStart, KeyframingTime rangeDuration);

}  // namespace Keyframing
