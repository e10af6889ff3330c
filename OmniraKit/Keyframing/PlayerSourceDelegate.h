#pragma once
// What a presentation clock (the keyframing player, the older keyframes manager) asks of the
// media player under it. Every time it passes is a media time. When the media's last seek has
// completed, the delegate calls the clock's endOfSeek; when an intermediate seek completes while
// a newer target is pending, its trySeekToChaseTime. Called on the clock's thread.
#include "platform/media/Time.h"

class PlayerSourceDelegate {
 public:
  virtual ~PlayerSourceDelegate() = default;
  // Start media playback from `mediaTime` at `rate` (always 1.0).
  virtual void playAtCMTime(const platform::media::Time& mediaTime, float rate) = 0;
  // Stop media playback where it is.
  virtual void delegatePause() = 0;
  // Move the media to `mediaTime` without calling back into the clock's seek.
  virtual void seekToTimeInternal(const platform::media::Time& mediaTime) = 0;
  // The presentation rate changed.
  virtual void delegateRateChange(float rate) = 0;
  // Presentation reached its end.
  virtual void delegatePlayerItemDidReachEnd() = 0;
};
