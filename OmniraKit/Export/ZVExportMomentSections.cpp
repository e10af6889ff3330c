/*
 * Turns moments into the stretches of output where the media plays, then sums the gaps between
 * those stretches into held time and converts seconds to frames. The walk relies on the moments
 * being sorted by presentation time.
 */
#include "OmniraKit/Export/ZVExportMomentSections.h"

#include <cmath>
#include <cstdint>

using platform::media::Time;
using platform::media::TimeRange;

std::optional<std::vector<TimeRange>> ZVExportMomentSections::timeShiftRangesFromMoments(
    const KeyframingPlayer::Moments* moments, const Time& S, const Time& T) {
  if (!moments || moments->empty()) return std::nullopt;
  const auto& list = *moments;
  const size_t count = list.size();
  // P is where moment k begins and E where it ends, both on the output's timeline.
  auto P = [&](size_t k) { return list[k]->presentationTime(); };
  auto E = [&](size_t k) { return list[k]->presentationTime() + list[k]->duration(); };
  std::vector<TimeRange> sections;
  auto add = [&](const Time& start, const Time& duration) { sections.push_back(TimeRange::make(start, duration)); };

  // The first moment that matters, and whether the start lies inside it.
  std::optional<size_t> first;
  bool startInside = false;
  for (size_t k = 0; k < count; ++k) {
    // With sorted moments, the first one beginning after S settles the search: it counts only if
    // it begins before T, and no later one can contain S.
    if (P(k) > S) {
      if (P(k) < T) first = k;
      break;
    }
    if (E(k) > S) {
      first = k;
      startInside = true;
      break;
    }
  }
  size_t k = 0;
  if (startInside) {
    k = *first;
    const Time a = E(k) - S;
    if (k + 1 < count && P(k + 1) <= T) {
      add(a, P(k + 1) - E(k));
      k = k + 1;
    } else {
      if (T > E(k)) add(a, T - E(k));
      return sections;
    }
  } else {
    if (!first) return sections;
    k = *first;
    // For S = 0, T = 10 and moments at 2 to 3 and 6 to 8, this adds 0 to 2; the loop then adds 3
    // to 6 and 8 to 10.
    add(Time::zero(), P(k) - S);
  }
  // At moment k.
  for (;;) {
    if (T <= E(k)) break;
    const Time a = E(k) - S;
    if (k + 1 < count && P(k + 1) < T) {
      add(a, P(k + 1) - E(k));
      ++k;
    } else {
      add(a, T - E(k));
      break;
    }
  }
  return sections;
}

double ZVExportMomentSections::shiftedTimeInSecondsFromTimeShiftRanges(
    const std::optional<std::vector<TimeRange>>& ranges, const Time& totalDuration, bool repeatLastFrame) {
  if (!ranges) return 0;
  Time total = Time::zero();
  Time lastEnd = Time::zero();
  // Those three sections leave gaps of 1 and 2, so the held time is 3.
  for (const auto& range : *ranges) {
    if (range.start > lastEnd) total = total + (range.start - lastEnd);
    lastEnd = range.end();
  }
  if (repeatLastFrame) total = total + (totalDuration - lastEnd);
  const double seconds = total.seconds();
  return std::isfinite(seconds) ? seconds : 0;
}

int32_t ZVExportMomentSections::framesInSeconds(double seconds, float frameRate) {
  // The negated comparisons also turn NaN into 0 frames.
  if (!(seconds > 0) || !(frameRate > 0)) return 0;
  const float step = 1.0f / frameRate;
  const float frames = static_cast<float>(seconds / static_cast<double>(step));
  if (!(frames < 2147483647.0f)) return INT32_MAX;
  return static_cast<int32_t>(std::lround(frames));
}
