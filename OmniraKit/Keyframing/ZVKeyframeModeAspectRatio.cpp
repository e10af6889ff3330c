/*
 * Maps the numbers 0 to 6 to a pair and back without loss, while the way from a pair is many to
 * one: {4, true} gives 1, which comes back as {3, true}.
 */
#include "OmniraKit/Keyframing/ZVKeyframeModeAspectRatio.h"

KeyframingAspectRatio ZVKeyframeModeAspectRatio::playerAspectRatioFromKeyframeModeAspectRatio(uint64_t ratio) {
  switch (ratio) {
    case 1: return {3, true};
    case 2: return {2, false};
    case 3: return {2, true};
    case 4: return {1, false};
    case 5: return {5, false};
    case 6: return {5, true};
    default: return {3, false};
  }
}

uint64_t ZVKeyframeModeAspectRatio::keyframeModeAspectRatioFromPlayerAspectRatio(KeyframingAspectRatio pair) {
  switch (pair.aspectRatio) {
    case 1: return 4;
    case 2: return pair.vertical ? 3 : 2;
    case 3:
    case 4: return pair.vertical ? 1 : 0;
    case 5:
    case 6: return pair.vertical ? 6 : 5;
    default: return 0;
  }
}
