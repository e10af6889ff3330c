#pragma once
// A span of media time (start and duration), in the manner of CMTimeRange. A plain value type.

#include "platform/media/Time.h"

namespace platform::media {

struct TimeRange {
  Time start;
  Time duration;

  static TimeRange make(Time start, Time duration) { return TimeRange{start, duration}; }
  static TimeRange fromTimeToTime(Time start, Time end) { return TimeRange{start, end - start}; }
  static TimeRange invalid() { return TimeRange{}; }

  // Valid when both ends are valid and the duration is not negative.
  bool isValid() const { return start.isValid() && duration.isValid() && duration >= Time::zero(); }
  bool isEmpty() const { return isValid() && duration == Time::zero(); }
  Time end() const { return start + duration; }
  // start <= time < end.
  bool containsTime(const Time& time) const { return isValid() && time >= start && time < end(); }

  friend bool operator==(const TimeRange& a, const TimeRange& b) { return a.start == b.start && a.duration == b.duration; }
};

}  // namespace platform::media
