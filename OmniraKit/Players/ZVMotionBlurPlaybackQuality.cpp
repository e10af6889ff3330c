/*
 * Computes the level from its arguments alone: with blur on, a request of 3 gives 1, or 0 when
 * defaultLevel is 0.
 */
#include "OmniraKit/Players/ZVMotionBlurPlaybackQuality.h"

uint64_t ZVMotionBlurPlaybackQuality::levelInForce(uint64_t requestedLevel, uint64_t defaultLevel, bool motionBlurOn,
                                                   uint64_t motionBlurQuality) {
  if (!motionBlurOn || motionBlurQuality == 0 || requestedLevel < 2) return requestedLevel;
  return defaultLevel == 0 ? 0 : 1;
}
