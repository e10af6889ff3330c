#pragma once
// Media time as an exact rational: value / timescale seconds, with flags for validity, rounding,
// the two infinities and indefinite times. Sums and differences of valid finite times are exact
// whenever the result fits (over the least common timescale); a result that cannot be held
// exactly is rounded to the larger of the two timescales and flagged hasBeenRounded.
// A plain value: any thread.
#include <compare>
#include <cstdint>

namespace platform::media {

struct Time {
  enum Flags : uint32_t {
    kValid = 1u << 0,
    kHasBeenRounded = 1u << 1,
    kPositiveInfinity = 1u << 2,
    kNegativeInfinity = 1u << 3,
    kIndefinite = 1u << 4,
  };

  int64_t value = 0;
  int32_t timescale = 0;
  uint32_t flags = 0;
  int64_t epoch = 0;

  // A valid time of value / timescale seconds; a timescale of 0 or below gives the invalid time.
  static Time make(int64_t value, int32_t timescale);
  // seconds rounded to the nearest multiple of 1 / preferredTimescale.
  static Time makeWithSeconds(double seconds, int32_t preferredTimescale);
  static Time invalid() { return {}; }
  static Time zero() { return make(0, 1); }
  static Time positiveInfinity() { return {0, 0, kValid | kPositiveInfinity, 0}; }
  static Time negativeInfinity() { return {0, 0, kValid | kNegativeInfinity, 0}; }
  static Time indefinite() { return {0, 0, kValid | kIndefinite, 0}; }

  bool isValid() const { return (flags & kValid) != 0; }
  bool isNumeric() const {
    return isValid() && (flags & (kPositiveInfinity | kNegativeInfinity | kIndefinite)) == 0;
  }
  bool isIndefinite() const { return isValid() && (flags & kIndefinite) != 0; }
  bool isPositiveInfinity() const { return isValid() && (flags & kPositiveInfinity) != 0; }
  bool isNegativeInfinity() const { return isValid() && (flags & kNegativeInfinity) != 0; }

  // value / timescale; NaN for an invalid or indefinite time, ±infinity for the infinities.
  double seconds() const;
  // The same instant over another timescale, rounded to the nearest tick (flagged when inexact).
  Time convertScale(int32_t newTimescale) const;
};

Time operator+(const Time& a, const Time& b);
Time operator-(const Time& a, const Time& b);
// Orders numeric times by their exact value; invalid times come first and compare equal to each
// other, then −infinity, the numeric times, +infinity and indefinite last.
std::strong_ordering compare(const Time& a, const Time& b);
inline bool operator==(const Time& a, const Time& b) { return compare(a, b) == 0; }
inline std::strong_ordering operator<=>(const Time& a, const Time& b) { return compare(a, b); }

struct TimeRange {
  Time start;
  Time duration;
  static TimeRange zero() { return {Time::zero(), Time::zero()}; }
  Time end() const { return start + duration; }
  bool operator==(const TimeRange&) const = default;
};

}  // namespace platform::media
