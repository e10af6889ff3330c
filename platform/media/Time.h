#pragma once
// A media time as a rational number of seconds (value over timescale), in the manner of CMTime:
// exact arithmetic and comparison between any two timescales, an invalid time for "no time", and
// the two infinities. A plain value type; any thread.

#include <compare>
#include <cstdint>

namespace platform::media {

class Time {
 public:
  enum Flags : uint32_t {
    kValid = 1u << 0,
    // An operation could not keep the exact value and rounded it.
    kHasBeenRounded = 1u << 1,
    kPositiveInfinity = 1u << 2,
    kNegativeInfinity = 1u << 3,
    kIndefinite = 1u << 4,
  };

  // The invalid time.
  constexpr Time() = default;
  // A valid time of value/timescale seconds; a timescale of 0 or less gives the invalid time.
  static constexpr Time make(int64_t value, int32_t timescale) {
    return timescale > 0 ? Time(value, timescale, kValid) : Time();
  }
  static constexpr Time invalid() { return Time(); }
  static constexpr Time zero() { return Time(0, 1, kValid); }
  static constexpr Time positiveInfinity() { return Time(0, 1, kValid | kPositiveInfinity); }
  static constexpr Time negativeInfinity() { return Time(0, 1, kValid | kNegativeInfinity); }
  // Whole seconds over `preferredTimescale`, rounded to the nearest tick; NaN gives the invalid
  // time.
  static Time makeWithSeconds(double seconds, int32_t preferredTimescale);

  constexpr int64_t value() const { return value_; }
  constexpr int32_t timescale() const { return timescale_; }
  constexpr uint32_t flags() const { return flags_; }

  constexpr bool isValid() const { return (flags_ & kValid) != 0; }
  constexpr bool isNumeric() const {
    return isValid() && (flags_ & (kPositiveInfinity | kNegativeInfinity | kIndefinite)) == 0;
  }
  constexpr bool isPositiveInfinity() const { return isValid() && (flags_ & kPositiveInfinity) != 0; }
  constexpr bool isNegativeInfinity() const { return isValid() && (flags_ & kNegativeInfinity) != 0; }
  constexpr bool hasBeenRounded() const { return (flags_ & kHasBeenRounded) != 0; }

  // Seconds as a double; NaN for an invalid or indefinite time, ±infinity for the infinities.
  double seconds() const;

  // How a conversion to another timescale rounds a value that falls between two ticks.
  enum class RoundingMethod {
    // To the nearest tick, halves away from zero.
    HalfAwayFromZero,
    // Toward zero to a coarser timescale and away from zero to a finer one, except that a
    // negative value never becomes 0 (it becomes −1 tick): a time before zero stays before it.
    QuickTime,
  };

  // The same time over another timescale, rounded by `method` and marked rounded when that was
  // not exact. Non-numeric times keep what they are.
  Time convertScale(int32_t timescale, RoundingMethod method = RoundingMethod::HalfAwayFromZero) const;

  // The time multiplied exactly by an integer, over the same timescale; a product beyond the range
  // becomes the infinity of its sign.
  friend Time operator*(const Time& t, int32_t multiplier);
  // The time multiplied by a real number, over the same timescale, to the nearest tick (half away
  // from zero) and marked rounded when that was not exact. NaN gives the invalid time.
  Time multiplyByFloat64(double multiplier) const;

  // Exact sums and differences: the result's timescale is the least common multiple of the two,
  // or, when that does not fit, the larger of them with the value rounded (and marked so). An
  // invalid operand gives the invalid time; infinities follow the usual rules (+∞ − +∞ is
  // invalid).
  friend Time operator+(const Time& a, const Time& b);
  friend Time operator-(const Time& a, const Time& b);
  Time& operator+=(const Time& other) { return *this = *this + other; }

  // Exact ordering, as CMTimeCompare: invalid times are equal to each other and less than every
  // valid time; −∞ < every numeric time < +∞.
  friend std::strong_ordering operator<=>(const Time& a, const Time& b);
  friend bool operator==(const Time& a, const Time& b) { return (a <=> b) == 0; }

 private:
  static Time combine(const Time& a, const Time& b, int sign);

  constexpr Time(int64_t value, int32_t timescale, uint32_t flags) : value_(value), timescale_(timescale), flags_(flags) {}

  int64_t value_ = 0;
  int32_t timescale_ = 0;
  uint32_t flags_ = 0;
};

inline constexpr Time kTimeInvalid{};

}  // namespace platform::media
