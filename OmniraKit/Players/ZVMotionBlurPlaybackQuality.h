#pragma once
// The playback quality level a player view renders at while keyframed motion blur plays. Blur
// renders many samples per frame, so a level of 2 or more drops to 1 (to 0 when the media's
// default level is 0); lower levels stay. The level the client asked for is kept apart from the
// dropped one, so that it comes back when blur stops. Pure function; any thread.
#include <cstdint>

class ZVMotionBlurPlaybackQuality {
 public:
  // `motionBlurQuality` 0 renders no blur and so drops nothing.
  static uint64_t levelInForce(uint64_t requestedLevel, uint64_t defaultLevel, bool motionBlurOn,
                               uint64_t motionBlurQuality);
};
