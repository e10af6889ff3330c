/*
 * Does rational time arithmetic on 128-bit intermediates, so that products of a 64-bit value and
 * 32-bit timescales are exact before the one rounding step at the end. Each operation first
 * settles invalid, indefinite and infinite operands, then computes, turns a result beyond 64 bits
 * into an infinity, and marks a rounded one. Sums and differences share combine(). A numeric time
 * has a timescale above 0, which the divisions and the comparison rely on.
 */
#include "platform/media/Time.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace platform::media {

namespace {

using Wide = __int128;

constexpr Wide kMaxValue = std::numeric_limits<int64_t>::max();
constexpr Wide kMinValue = std::numeric_limits<int64_t>::min();

// numerator / denominator (denominator > 0) to the nearest integer, halves away from zero.
Wide divideRounded(Wide numerator, Wide denominator) {
  const Wide quotient = numerator / denominator;
  const Wide remainder = numerator % denominator;
  // Comparing twice the remainder with the denominator finds halves without fractions: -7 / 2
  // gives quotient -3 and remainder -1, and 2 >= 2 moves the result to -4.
  const Wide twice = remainder < 0 ? -2 * remainder : 2 * remainder;
  if (twice >= denominator) return quotient + (numerator < 0 ? -1 : 1);
  return quotient;
}

// numerator / denominator (denominator > 0) by the QuickTime method: toward zero when going to a
// coarser timescale, away from zero to a finer one, and never a negative value to 0.
Wide divideQuickTime(Wide numerator, Wide denominator, bool finer) {
  Wide quotient = numerator / denominator;  // toward zero
  if (numerator % denominator == 0) return quotient;
  // 1/600 s over 1000 is 1000 / 600, quotient 1, which becomes 2 ticks. The other way, -1/1000 s
  // over 600 has quotient 0 and becomes -1 below.
  if (finer) return quotient + (numerator < 0 ? -1 : 1);
  if (quotient == 0 && numerator < 0) return -1;
  return quotient;
}

// -1, 0, +1 for −∞, numeric, +∞.
int infinitySign(const Time& t) {
  if (t.isPositiveInfinity()) return 1;
  if (t.isNegativeInfinity()) return -1;
  return 0;
}

bool isIndefinite(const Time& t) { return t.isValid() && (t.flags() & Time::kIndefinite) != 0; }

}  // namespace

Time Time::makeWithSeconds(double seconds, int32_t preferredTimescale) {
  if (std::isnan(seconds) || preferredTimescale <= 0) return Time();
  if (std::isinf(seconds)) return seconds > 0 ? positiveInfinity() : negativeInfinity();
  // 1.5 s over 600 gives 900 ticks exactly; 0.001 s gives 0.6, which becomes 1 tick and is marked
  // rounded.
  const double ticks = std::round(seconds * preferredTimescale);
  // The bound lies a little below the largest int64_t (about 9.22e18), so the cast below is always
  // in range.
  if (ticks >= 9.2e18) return positiveInfinity();
  if (ticks <= -9.2e18) return negativeInfinity();
  const bool exact = ticks == seconds * preferredTimescale;
  return Time(static_cast<int64_t>(ticks), preferredTimescale, kValid | (exact ? 0u : kHasBeenRounded));
}

double Time::seconds() const {
  if (!isValid() || isIndefinite(*this)) return std::numeric_limits<double>::quiet_NaN();
  if (isPositiveInfinity()) return std::numeric_limits<double>::infinity();
  if (isNegativeInfinity()) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(value_) / timescale_;
}

Time Time::convertScale(int32_t timescale, RoundingMethod method) const {
  // Comes before the timescale check, so an infinity survives even a timescale of 0 or less.
  if (!isNumeric()) return *this;
  if (timescale <= 0) return Time();
  const Wide num = static_cast<Wide>(value_) * timescale;
  const Wide value = method == RoundingMethod::QuickTime ? divideQuickTime(num, timescale_, timescale > timescale_)
                                                         : divideRounded(num, timescale_);
  if (value > kMaxValue) return positiveInfinity();
  if (value < kMinValue) return negativeInfinity();
  const bool exact = value * timescale_ == num;
  // The mark is sticky: a time rounded once keeps it through later exact conversions.
  return Time(static_cast<int64_t>(value), timescale, kValid | (flags_ & kHasBeenRounded) | (exact ? 0u : kHasBeenRounded));
}

Time Time::combine(const Time& a, const Time& b, int sign) {
  if (!a.isValid() || !b.isValid() || isIndefinite(a) || isIndefinite(b)) return Time();
  const int ia = infinitySign(a);
  // The sign turns b's infinity round for a difference, so +∞ − +∞ arrives below as 1 and -1,
  // which disagree and give the invalid time.
  const int ib = infinitySign(b) * sign;
  if (ia != 0 || ib != 0) {
    if (ia != 0 && ib != 0 && ia != ib) return Time();
    return (ia + ib) > 0 ? positiveInfinity() : negativeInfinity();
  }
  Wide scale = std::lcm(static_cast<int64_t>(a.timescale_), static_cast<int64_t>(b.timescale_));
  // Timescales 1000000000 and 600000 have the common multiple 3000000000, too large for int32_t,
  // so the result uses 1000000000 and may be rounded.
  if (scale > std::numeric_limits<int32_t>::max()) scale = std::max(a.timescale_, b.timescale_);
  // Both operands are brought over the product of the two timescales. For 1/600 + 1/1000 the scale
  // is 3000, num is 4800000 and den 600000, giving 8/3000. Each term stays below 2^125, so the sum
  // fits in 128 bits.
  const Wide num = static_cast<Wide>(a.value_) * scale * b.timescale_ +
                   sign * static_cast<Wide>(b.value_) * scale * a.timescale_;
  const Wide den = static_cast<Wide>(a.timescale_) * b.timescale_;
  const Wide value = divideRounded(num, den);
  if (value > kMaxValue) return positiveInfinity();
  if (value < kMinValue) return negativeInfinity();
  const bool rounded = value * den != num || a.hasBeenRounded() || b.hasBeenRounded();
  return Time(static_cast<int64_t>(value), static_cast<int32_t>(scale), kValid | (rounded ? kHasBeenRounded : 0u));
}

Time operator*(const Time& t, int32_t multiplier) {
  if (!t.isValid() || isIndefinite(t)) return t;
  if (!t.isNumeric()) {
    // Infinity times zero has no meaningful value, so it is invalid.
    if (multiplier == 0) return Time();
    // Equal signs give +∞: −∞ times -2 compares false with false.
    return (infinitySign(t) > 0) == (multiplier > 0) ? Time::positiveInfinity() : Time::negativeInfinity();
  }
  const Wide value = static_cast<Wide>(t.value_) * multiplier;
  if (value > kMaxValue) return Time::positiveInfinity();
  if (value < kMinValue) return Time::negativeInfinity();
  return Time(static_cast<int64_t>(value), t.timescale_, t.flags_);
}

Time Time::multiplyByFloat64(double multiplier) const {
  if (std::isnan(multiplier) || !isValid()) return Time();
  if (!isNumeric()) return *this;
  const double product = static_cast<double>(value_) * multiplier;
  const double ticks = std::round(product);
  if (ticks >= 9.2e18) return positiveInfinity();
  if (ticks <= -9.2e18) return negativeInfinity();
  // Exactness is judged on the double product, before rounding to a whole tick.
  const bool exact = ticks == product;
  return Time(static_cast<int64_t>(ticks), timescale_, kValid | (flags_ & kHasBeenRounded) | (exact ? 0u : kHasBeenRounded));
}

Time operator+(const Time& a, const Time& b) { return Time::combine(a, b, 1); }
Time operator-(const Time& a, const Time& b) { return Time::combine(a, b, -1); }

std::strong_ordering operator<=>(const Time& a, const Time& b) {
  // false orders before true, so an invalid time is less than a valid one and two invalid times
  // are equal.
  if (!a.isValid() || !b.isValid()) return a.isValid() <=> b.isValid();
  const bool ai = isIndefinite(a);
  const bool bi = isIndefinite(b);
  if (ai || bi) return ai <=> bi;  // indefinite sorts after everything valid, as CoreMedia does
  const int sa = infinitySign(a);
  const int sb = infinitySign(b);
  if (sa != 0 || sb != 0) return sa <=> sb;
  // Cross-multiplying compares without division, and positive timescales keep the direction: 1/2
  // and 300/600 both give 600 and are equal. The rounded mark plays no part.
  return static_cast<Wide>(a.value_) * b.timescale_ <=> static_cast<Wide>(b.value_) * a.timescale_;
}

}  // namespace platform::media
