/*
 * Turns seconds into whole seconds, cut or rounded, and prints them as minutes and seconds: 59.6
 * reads "00:59" from minutesSeconds and "01:00" from trimLength.
 */
#include "OmniraKit/Timeline/TimelineTimeText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Whole seconds, held to what the text can show.
uint64_t wholeSeconds(double seconds, bool round) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  const double whole = round ? std::round(seconds) : std::trunc(seconds);
  // The cap keeps the cast defined and the text short: the largest value reads "71582788:15".
  constexpr double kMax = 4294967295.0;
  return static_cast<uint64_t>(whole > kMax ? kMax : whole);
}

std::string text(uint64_t n) {
  char line[32];
  std::snprintf(line, sizeof line, "%02llu:%02llu", static_cast<unsigned long long>(n / 60),
                static_cast<unsigned long long>(n % 60));
  return line;
}

}  // namespace

namespace TimelineTimeText {

std::string minutesSeconds(double seconds) { return text(wholeSeconds(seconds, false)); }
std::string trimLength(double seconds) { return text(wholeSeconds(seconds, true)); }

}  // namespace TimelineTimeText
