/*
 * Implements a 32-bit fraction that carries its double quotient along, with arithmetic, comparison
 * and conversion from numbers and text. Results pass through setRaw, which wraps both parts to 32
 * bits and refreshes the quotient; setNormal comes before it where a zero or negative denominator
 * must be put right. Doubles are approximated by reduce, while the arithmetic operators do not
 * cancel common factors. The plain ZVMF_Rational functions at the end offer the conversions
 * without the class.
 */
#include "OmniraKit/zvmf/ZVMFRational.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

// The largest 32-bit value, used for both signs so that a numerator within it can always be
// negated.
constexpr int64_t kLimit = 0x7fffffff;

// Two's-complement truncation: the library's arithmetic is 32-bit and wraps.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v) & 0xffffffffu); }

}  // namespace

// Adds the whole part to the fraction without reducing: 1, 2, 3 gives 5/3. The fraction keeps its
// own sign, so -1, 1, 2 gives -1/2.
ZVMFRational::ZVMFRational(int whole, int n, int d) {
  const int64_t den = d == 0 ? 1 : d;
  setRaw(int64_t{n} + int64_t{whole} * den, den);
}

ZVMFRational::ZVMFRational(double x) { setDouble(x); }

ZVMFRational::ZVMFRational(const char* text) { *this = text; }

// The quotient is computed from the wrapped parts, so it matches what is stored. A zero
// denominator is kept and makes the quotient infinite or NaN.
void ZVMFRational::setRaw(int64_t n, int64_t d) {
  numerator_ = wrap32(n);
  denominator_ = wrap32(d);
  quotient_ = static_cast<double>(numerator_) / static_cast<double>(denominator_);
}

// Moves the sign to the numerator and turns a zero denominator into 1, but does not reduce: 2/4
// stays 2/4.
void ZVMFRational::setNormal(int64_t n, int64_t d) {
  if (d == 0) d = 1;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  setRaw(n, d);
}

void ZVMFRational::setDouble(double x) {
  if (std::isnan(x)) return setNormal(0, 1);
  // Beyond 32 bits nothing closer than the largest value can be written.
  if (x >= static_cast<double>(kLimit)) return setNormal(kLimit, 1);
  if (x <= -static_cast<double>(kLimit)) return setNormal(-kLimit, 1);
  int exponent = 0;
  // The exponent bounds |x| below 2^exponent, so the scaled value stays within 2^62. For 1.5 it is
  // 1, the scale is 2^61 and the candidate 3 * 2^60, which reduce turns into 3/2.
  std::frexp(x, &exponent);
  // A scale above 2^62 would not fit the 64-bit candidate; smaller magnitudes lose nothing the
  // 32-bit result could keep.
  const int shift = 62 - (exponent < 0 ? 0 : exponent);
  const int64_t scale = int64_t{1} << shift;
  const auto candidate = static_cast<int64_t>(std::floor(x * static_cast<double>(scale) + 0.5));
  int32_t n = 0;
  int32_t d = 1;
  reduce(&n, &d, candidate, scale, kLimit);
  setNormal(n, d);
}

int64_t ZVMFRational::zvmf_gcd(int64_t a, int64_t b) {
  while (b != 0) {
    const int64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// Works by subtraction: 12 and 18 become 12 and 6, then 6 and 6. The zero test must come first, as
// subtracting 0 would never end the loop.
uint32_t ZVMFRational::gcd(uint32_t a, uint32_t b) {
  if (a == 0 || b == 0) return a | b;
  while (a != b) {
    if (a > b)
      a -= b;
    else
      b -= a;
  }
  return a;
}

// Finds the fraction nearest to x/a by continued fractions, with both parts within `limit`, and
// returns whether it is exact. For 314159/100000 and a limit of 100 the steps give 3/1 and 22/7;
// the next, 333/106, is too large and the intermediate candidate is no closer, so 22/7 stays and
// the result is false.
bool ZVMFRational::reduce(int32_t* num, int32_t* den, int64_t x, int64_t a, int64_t limit) {
  const bool negative = (x < 0) != (a < 0);
  // Magnitudes as unsigned: the most negative value has none as signed.
  uint64_t n = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
  uint64_t d = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  const uint64_t max = static_cast<uint64_t>(limit);
  const uint64_t g = std::gcd(n, d);
  // The divisor is 0 only when both values are 0, and dividing by it must then be avoided.
  if (g) {
    n /= g;
    d /= g;
  }
  uint64_t a0n = 0, a0d = 1, a1n = 1, a1d = 0;
  if (n <= max && d <= max) {
    a1n = n;
    a1d = d;
    d = 0;
  }
  while (d) {
    uint64_t q = n / d;
    const uint64_t nextDen = n - d * q;
    // The product of two 64-bit values may need 128 bits; wrapped, it could slip under the limit
    // test.
    const unsigned __int128 a2n = static_cast<unsigned __int128>(q) * a1n + a0n;
    const unsigned __int128 a2d = static_cast<unsigned __int128>(q) * a1d + a0d;
    if (a2n > max || a2d > max) {
      // The largest semiconvergent within the limit, when it lies closer than the last convergent.
      if (a1n) q = (max - a0n) / a1n;
      if (a1d) q = std::min(q, (max - a0d) / a1d);
      if (static_cast<unsigned __int128>(d) * (2 * static_cast<unsigned __int128>(q) * a1d + a0d) >
          static_cast<unsigned __int128>(n) * a1d) {
        const uint64_t sn = q * a1n + a0n;
        a1d = q * a1d + a0d;
        a1n = sn;
      }
      break;
    }
    a0n = a1n;
    a0d = a1d;
    a1n = static_cast<uint64_t>(a2n);
    a1d = static_cast<uint64_t>(a2d);
    n = d;
    d = nextDen;
  }
  *num = negative ? -static_cast<int32_t>(a1n) : static_cast<int32_t>(a1n);
  *den = static_cast<int32_t>(a1d);
  return d == 0;
}

// Returns -1, 0 or 1. Unequal denominators are compared by cross products: 1/2 against 2/3
// compares 3 with 4 and gives -1.
int ZVMFRational::compare(const ZVMFRational& o) const {
  if (denominator_ == o.denominator_) return numerator_ < o.numerator_ ? -1 : numerator_ > o.numerator_;
  const int32_t left = wrap32(int64_t{numerator_} * o.denominator_);
  const int32_t right = wrap32(int64_t{o.numerator_} * denominator_);
  return left < right ? -1 : left > right;
}

// Brings both fractions to the least common multiple of the denominators: 1/6 + 1/4 becomes 2/12 +
// 3/12 = 5/12. `sign` is 1 to add and -1 to subtract.
ZVMFRational ZVMFRational::combine(const ZVMFRational& a, const ZVMFRational& b, int sign) {
  const int64_t bd = a.denominator();
  const int64_t dd = b.denominator();
  // With a zero denominator the multiple is 0 and the divisions below would divide by zero, so
  // this case cross-multiplies and keeps the zero denominator.
  if (bd == 0 || dd == 0) {
    ZVMFRational r;
    r.setRaw(int64_t{a.numerator()} * dd + sign * int64_t{b.numerator()} * bd, bd * dd);
    return r;
  }
  const int64_t lcm = std::lcm(bd, dd);
  const int64_t n = (lcm / bd) * a.numerator() + sign * (lcm / dd) * b.numerator();
  ZVMFRational r;
  r(static_cast<int>(wrap32(n)), static_cast<int>(wrap32(lcm)));
  return r;
}

ZVMFRational operator+(const ZVMFRational& a, const ZVMFRational& b) { return ZVMFRational::combine(a, b, 1); }
ZVMFRational operator-(const ZVMFRational& a, const ZVMFRational& b) { return ZVMFRational::combine(a, b, -1); }

ZVMFRational operator*(const ZVMFRational& a, const ZVMFRational& b) {
  ZVMFRational r;
  r.setRaw(int64_t{a.numerator_} * b.numerator_, int64_t{a.denominator_} * b.denominator_);
  return r;
}

// Multiplies by the reciprocal. A zero divisor leaves a denominator of 0 and raises no error, and
// a negative one leaves its sign in the denominator.
ZVMFRational operator/(const ZVMFRational& a, const ZVMFRational& b) {
  ZVMFRational r;
  r.setRaw(int64_t{a.numerator_} * b.denominator_, int64_t{a.denominator_} * b.numerator_);
  return r;
}

ZVMFRational operator+(const ZVMFRational& a, int k) { return k == 0 ? a : a + ZVMFRational(k); }
ZVMFRational operator-(const ZVMFRational& a, int k) { return k == 0 ? a : a - ZVMFRational(k); }
ZVMFRational operator-(int k, const ZVMFRational& a) { return ZVMFRational(k) - a; }

ZVMFRational operator*(const ZVMFRational& a, int k) {
  ZVMFRational r;
  r.setRaw(int64_t{a.numerator_} * k, a.denominator_);
  return r;
}

ZVMFRational operator/(const ZVMFRational& a, int k) {
  ZVMFRational r;
  r.setRaw(a.numerator_, int64_t{a.denominator_} * k);
  return r;
}

ZVMFRational operator/(int k, const ZVMFRational& a) {
  ZVMFRational r;
  r.setRaw(int64_t{k} * a.denominator_, a.numerator_);
  return r;
}

ZVMFRational& ZVMFRational::operator=(int n) {
  setNormal(n, 1);
  return *this;
}

ZVMFRational& ZVMFRational::operator=(double x) {
  setDouble(x);
  return *this;
}

// Accepts two integers with any one character between them, such as "3/4" or "3:4". A lone integer
// gets the denominator 1, and null or unreadable text gives 0.
ZVMFRational& ZVMFRational::operator=(const char* text) {
  int n = 0;
  int d = 1;
  if (!text || std::sscanf(text, "%d%*c%d", &n, &d) < 2) d = 1;
  setNormal(n, d);
  return *this;
}

ZVMFRational& ZVMFRational::operator()(int n) { return *this = n; }

// Replaces only a zero denominator; unlike the assignments, it keeps a negative one where it is.
ZVMFRational& ZVMFRational::operator()(int n, int d) {
  setRaw(n, d == 0 ? 1 : d);
  return *this;
}

ZVMFRational& ZVMFRational::operator()(int whole, int n, int d) { return *this = ZVMFRational(whole, n, d); }

ZVMFRational& ZVMFRational::operator()(double x) { return *this = x; }

// The number of separators chooses the form: "1 2/3" has two and gives 5/3, "3/4" has one, "0.75"
// has none and is read as a decimal. More than two give 0.
ZVMFRational& ZVMFRational::operator()(const char* text) {
  if (!text) return *this = 0;
  int separators = 0;
  for (const char* p = text; *p; ++p)
    if (*p == ' ' || *p == ',' || *p == '/' || *p == '\\') ++separators;
  if (separators == 2) {
    int whole = 0, n = 0, d = 1;
    std::sscanf(text, "%d%*c%d%*c%d", &whole, &n, &d);
    return *this = ZVMFRational(whole, n, d);
  }
  if (separators == 1) return *this = text;
  if (separators > 2) return *this = 0;
  double x = 0;
  if (std::sscanf(text, "%lf", &x) != 1) x = 0;
  // Whole numbers skip the approximation. The range test must precede the cast, which is undefined
  // for a double outside int.
  if (x == std::floor(x) && std::fabs(x) < static_cast<double>(kLimit)) return *this = static_cast<int>(x);
  return *this = x;
}

std::string ZVMFRational::c_string() const {
  // Two 11-character integers, the slash and the terminator take 24 bytes, so the text is not cut.
  char text[32];
  if (denominator_ == 1)
    std::snprintf(text, sizeof text, "%d", numerator_);
  else
    std::snprintf(text, sizeof text, "%d/%d", numerator_, denominator_);
  return text;
}

void ZVMFRational::c_display() const { std::fputs(c_string().c_str(), stdout); }

namespace {

float singleQuotient(const ZVMFRational& r) {
  return static_cast<float>(r.numerator()) / static_cast<float>(r.denominator());
}

}  // namespace

// The quotient is taken in single precision and truncated toward zero: 5 += 1/2 gives 5.5 and
// stores 5. The double versions keep the fraction but are also rounded to single precision.
int& operator+=(int& left, const ZVMFRational& r) { return left = static_cast<int>(singleQuotient(ZVMFRational(left) + r)); }
int& operator-=(int& left, const ZVMFRational& r) { return left = static_cast<int>(singleQuotient(ZVMFRational(left) - r)); }
int& operator*=(int& left, const ZVMFRational& r) { return left = static_cast<int>(singleQuotient(ZVMFRational(left) * r)); }
int& operator/=(int& left, const ZVMFRational& r) { return left = static_cast<int>(singleQuotient(ZVMFRational(left) / r)); }
double& operator+=(double& left, const ZVMFRational& r) { return left = singleQuotient(ZVMFRational(left) + r); }
double& operator-=(double& left, const ZVMFRational& r) { return left = singleQuotient(ZVMFRational(left) - r); }
double& operator*=(double& left, const ZVMFRational& r) { return left = singleQuotient(ZVMFRational(left) * r); }
double& operator/=(double& left, const ZVMFRational& r) { return left = singleQuotient(ZVMFRational(left) / r); }

ZVMF_Rational MakeRational(int32_t numerator, int32_t denominator) { return {numerator, denominator}; }

// NaN becomes 0/0 here, so that it turns back into NaN in Rational2Double; the class itself would
// store 0/1.
void Double2Rational(double x, int64_t /*limit*/, ZVMF_Rational* out) {
  if (!out) return;
  if (std::isnan(x)) {
    *out = {0, 0};
    return;
  }
  const ZVMFRational r(x);
  *out = {r.numerator(), r.denominator()};
}

double Rational2Double(ZVMF_Rational r) {
  return static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
}
