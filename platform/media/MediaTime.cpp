/*
 * Does the arithmetic on rational media times: building them from ticks or seconds, changing their
 * timescale, adding, subtracting and ordering them. Products of a 64-bit value and a 32-bit
 * timescale are taken in 128 bits, so they cannot overflow before the result is checked. Both
 * operators go through combine(), which settles the non-numeric kinds first and then brings the
 * operands to one timescale with rescale(). A numeric result too large for 64 bits becomes the
 * infinity of its sign instead of wrapping.
 */
#include "platform/media/MediaTime.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace platform::media {
namespace {

using Wide = __int128;

bool fitsInt64(Wide v) {
  return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// value / timescale at the new timescale, rounded half away from zero.
Wide rescale(Wide value, Wide from, Wide to, bool* rounded) {
  const Wide scaled = value * to;
  Wide quotient = scaled / from;
  const Wide remainder = scaled % from;
  if (remainder != 0) {
    *rounded = true;
    // Division truncates toward zero, so the quotient may need one step outward: 3/2 at timescale
    // 1 has quotient 1 and remainder 1, and 2 >= 2 makes it 2; −3/2 becomes −2 the same way.
    const Wide twice = remainder < 0 ? -remainder * 2 : remainder * 2;
    if (twice >= from) quotient += scaled < 0 ? -1 : 1;
  }
  return quotient;
}

// The order of the non-numeric kinds; numeric times sit at 2.
int rank(const Time& t) {
  if (!t.isValid()) return 0;
  if (t.isNegativeInfinity()) return 1;
  if (t.isPositiveInfinity()) return 3;
  if (t.isIndefinite()) return 4;
  return 2;
}

Time combine(const Time& a, const Time& b, bool subtract) {
  if (!a.isValid() || !b.isValid()) return Time::invalid();
  if (a.isIndefinite() || b.isIndefinite()) return Time::indefinite();
  const bool aPos = a.isPositiveInfinity(), aNeg = a.isNegativeInfinity();
  bool bPos = b.isPositiveInfinity(), bNeg = b.isNegativeInfinity();
  // Subtracting an infinity adds the opposite one, so after the swap the lines below treat both
  // operations as a sum.
  if (subtract) std::swap(bPos, bNeg);
  if ((aPos && bNeg) || (aNeg && bPos)) return Time::indefinite();
  if (aPos || bPos) return Time::positiveInfinity();
  if (aNeg || bNeg) return Time::negativeInfinity();

  const int64_t common = std::lcm<int64_t>(a.timescale, b.timescale);
  bool rounded = ((a.flags | b.flags) & Time::kHasBeenRounded) != 0;
  Wide scale = common;
  // 1/600 + 1/1000 goes over 3000 as 5 + 3 and stays exact. A common timescale beyond 32 bits
  // gives way to the larger of the two, and rescale() reports any rounding.
  if (common > std::numeric_limits<int32_t>::max()) scale = std::max(a.timescale, b.timescale);
  const Wide av = rescale(a.value, a.timescale, scale, &rounded);
  const Wide bv = rescale(b.value, b.timescale, scale, &rounded);
  const Wide sum = subtract ? av - bv : av + bv;
  if (!fitsInt64(sum)) return sum > 0 ? Time::positiveInfinity() : Time::negativeInfinity();
  Time result = Time::make(static_cast<int64_t>(sum), static_cast<int32_t>(scale));
  if (rounded) result.flags |= Time::kHasBeenRounded;
  return result;
}

}  // namespace

Time Time::make(int64_t value, int32_t timescale) {
  if (timescale <= 0) return invalid();
  return {value, timescale, kValid, 0};
}

Time Time::makeWithSeconds(double seconds, int32_t preferredTimescale) {
  if (std::isnan(seconds) || preferredTimescale <= 0) return invalid();
  if (std::isinf(seconds)) return seconds > 0 ? positiveInfinity() : negativeInfinity();
  const double ticks = std::round(seconds * preferredTimescale);
  // 2^63 is already outside int64_t while −2^63 still fits, hence >= here and < below; the cast
  // after them would be undefined for such values.
  if (ticks >= 0x1p63) return positiveInfinity();
  if (ticks < -0x1p63) return negativeInfinity();
  Time t = make(static_cast<int64_t>(ticks), preferredTimescale);
  if (ticks != seconds * preferredTimescale) t.flags |= kHasBeenRounded;
  return t;
}

double Time::seconds() const {
  if (!isValid() || isIndefinite()) return std::numeric_limits<double>::quiet_NaN();
  if (isPositiveInfinity()) return std::numeric_limits<double>::infinity();
  if (isNegativeInfinity()) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(value) / static_cast<double>(timescale);
}

Time Time::convertScale(int32_t newTimescale) const {
  if (!isNumeric()) return *this;
  if (newTimescale <= 0) return invalid();
  // Earlier rounding stays on record even when this conversion is exact.
  bool rounded = (flags & kHasBeenRounded) != 0;
  const Wide v = rescale(value, timescale, newTimescale, &rounded);
  if (!fitsInt64(v)) return v > 0 ? positiveInfinity() : negativeInfinity();
  Time t = make(static_cast<int64_t>(v), newTimescale);
  if (rounded) t.flags |= kHasBeenRounded;
  return t;
}

Time operator+(const Time& a, const Time& b) { return combine(a, b, false); }
Time operator-(const Time& a, const Time& b) { return combine(a, b, true); }

std::strong_ordering compare(const Time& a, const Time& b) {
  const int ra = rank(a), rb = rank(b);
  // Past this line both times are numeric. Cross-multiplying then compares them without division:
  // 1/2 and 300/600 both give 600.
  if (ra != rb || ra != 2) return ra <=> rb;
  const Wide left = static_cast<Wide>(a.value) * b.timescale;
  const Wide right = static_cast<Wide>(b.value) * a.timescale;
  return left < right ? std::strong_ordering::less
         : left > right ? std::strong_ordering::greater
                        : std::strong_ordering::equal;
}

}  // namespace platform::media
