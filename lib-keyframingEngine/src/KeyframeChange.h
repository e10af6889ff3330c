#pragma once
// One keyframe as an edit left it. A deleted record carries only its key and type.
#include <cstdint>

#include "lib-keyframingEngine/src/KeyframingChangeType.h"
#include "lib-keyframingEngine/src/KeyframingTime.h"
#include "lib-keyframingEngine/src/protogen/KeyframeEasing.pb.h"

struct KeyframeChange {
  uint32_t key = 0;
  KeyframingChangeType changeType = KeyframingChangeType::Added;
  KeyframingTime presentationTime{0};
  uint32_t previousKey = 0;
  uint32_t nextKey = 0;
  KeyframeEasing easing = JumpCut;
  bool motionBlurEnabled = false;
  float motionBlurShutterAngle = 0;
};
