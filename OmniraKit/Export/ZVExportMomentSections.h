#pragma once
// The arithmetic of moments in an export: within a moment the media time stands still while the
// output runs on, so an export from S to E plays in sections between its moments and holds a frame
// in the gaps. Pure functions, shared by every exporter that time-remaps.

#include <cstdint>
#include <optional>
#include <vector>

#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "platform/media/Time.h"
#include "platform/media/TimeRange.h"

class ZVExportMomentSections {
 public:
  using Time = platform::media::Time;
  using TimeRange = platform::media::TimeRange;

  // Playing sections of the output between S and E, with starts relative to S, in order; none
  // without moments, an empty list when no moment lies inside the range.
  static std::optional<std::vector<TimeRange>> timeShiftRangesFromMoments(const KeyframingPlayer::Moments* moments,
                                                                          const Time& startTime, const Time& endTime);
  // The held time: the gaps between sections, plus the tail after the last with `repeatLastFrame`.
  static double shiftedTimeInSecondsFromTimeShiftRanges(const std::optional<std::vector<TimeRange>>& ranges,
                                                        const Time& totalDuration, bool repeatLastFrame);
  // Whole frames of `seconds` at `frameRate`, to the nearest: a float quotient of 59.999996 is 60.
  static int32_t framesInSeconds(double seconds, float frameRate);
};
