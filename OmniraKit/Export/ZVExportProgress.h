#pragma once
// How far a movie export is, as its clients are told: the share of the export's length between
// the first and the latest written frame, held below 1 until the finish; and the frame total an
// older client hears, worked out from that share.

#include <cstdint>

#include "platform/media/Time.h"

class ZVExportProgress {
 public:
  using Time = platform::media::Time;

  // 1 once finished; 0 before the first frame or for an unusable share; at most 0.99 otherwise.
  static double percent(const Time& startingPresentationTime, const Time& latestPresentationTime,
                        const Time& exportDuration, bool finished);
  // current / percent, truncated, once both are above 0; the guess before.
  static int32_t totalFrames(double percent, int32_t current, int32_t guessedTotal);
};
