#pragma once
// The keyframe-mode aspect number of director tracks, player views, exporters and the extractor
// (0 16:9, 1 9:16, 2 4:3, 3 3:4, 4 1:1, 5 5:4, 6 4:5) and the keyframing player's pair {punch
// aspect code, vertical} it stands for, both ways.
// Pure functions; any thread.
#include <cstdint>

#include "OmniraKit/Keyframing/KeyframingAspectRatio.h"

class ZVKeyframeModeAspectRatio {
 public:
  // Numbers without a shape of their own are 16:9.
  static KeyframingAspectRatio playerAspectRatioFromKeyframeModeAspectRatio(uint64_t ratio);
  // A square stays square whatever `vertical` says; codes without a shape give 0 (16:9).
  static uint64_t keyframeModeAspectRatioFromPlayerAspectRatio(KeyframingAspectRatio pair);
};
