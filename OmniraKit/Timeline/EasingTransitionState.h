#pragma once
// The keyframe transition under the timeline's centre line: whether there is one, its easing
// number and motion blur, and the key of the keyframe that opens it. A plain value.

#include <cstdint>

struct EasingTransitionState {
  bool editable = false;
  uint64_t easing = 0;
  bool motionBlurEnabled = false;
  float motionBlurShutterAngle = 180.0f;
  uint32_t keyframeKey = 0;
};
