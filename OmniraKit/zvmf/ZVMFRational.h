// Rational numbers of the telemetry library: frame rates and durations as a signed 32-bit
// numerator and denominator with their quotient kept beside them. Constructors give the normal
// form (denominator positive, never 0) but never reduce, except the conversion from a double,
// which takes the best approximation within 32 bits. Sums, products and comparisons follow the
// library's own rules (no reduction, 32-bit cross products), which callers compare against. A
// plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

// The pair without the quotient, as C callers pass it.
struct ZVMF_Rational {
  int32_t numerator = 0;
  int32_t denominator = 0;
};

class ZVMFRational {
 public:
  ZVMFRational() : ZVMFRational(0, 1) {}
  ZVMFRational(int n) : ZVMFRational(n, 1) {}  // NOLINT: an int is a rational
  ZVMFRational(int n, int d) { setNormal(n, d); }
  ZVMFRational(int whole, int n, int d);
  explicit ZVMFRational(double x);
  explicit ZVMFRational(const char* text);
  virtual ~ZVMFRational() = default;
  ZVMFRational(const ZVMFRational&) = default;
  ZVMFRational& operator=(const ZVMFRational&) = default;

  int32_t numerator() const { return numerator_; }
  int32_t denominator() const { return denominator_; }
  double real_quotient() const { return quotient_; }
  int int_quotient() const { return static_cast<int>(quotient_); }
  // Computed in single precision, as the library has always done.
  explicit operator double() const {
    return static_cast<double>(static_cast<float>(numerator_) / static_cast<float>(denominator_));
  }

  ZVMFRational& operator=(int n);
  ZVMFRational& operator=(double x);
  ZVMFRational& operator=(const char* text);
  ZVMFRational& operator()(int n);
  ZVMFRational& operator()(int n, int d);
  ZVMFRational& operator()(int whole, int n, int d);
  ZVMFRational& operator()(double x);
  // Counts the separators ' ', ',', '/' and '\': two read "whole n d", one "n d", none a number.
  ZVMFRational& operator()(const char* text);

  bool operator==(const ZVMFRational& o) const {
    return numerator_ == o.numerator_ && denominator_ == o.denominator_;
  }
  bool operator!=(const ZVMFRational& o) const { return !(*this == o); }
  bool operator<(const ZVMFRational& o) const { return compare(o) < 0; }
  bool operator<=(const ZVMFRational& o) const { return compare(o) <= 0; }
  bool operator>(const ZVMFRational& o) const { return compare(o) > 0; }
  bool operator>=(const ZVMFRational& o) const { return compare(o) >= 0; }
  bool operator==(double x) const { return quotient_ == x; }
  bool operator<(double x) const { return quotient_ < x; }
  bool operator>(double x) const { return quotient_ > x; }
  bool operator<=(double x) const { return quotient_ <= x; }
  bool operator>=(double x) const { return quotient_ >= x; }

  friend ZVMFRational operator+(const ZVMFRational& a, const ZVMFRational& b);
  friend ZVMFRational operator-(const ZVMFRational& a, const ZVMFRational& b);
  friend ZVMFRational operator*(const ZVMFRational& a, const ZVMFRational& b);
  friend ZVMFRational operator/(const ZVMFRational& a, const ZVMFRational& b);
  friend ZVMFRational operator+(const ZVMFRational& a, int k);
  friend ZVMFRational operator-(const ZVMFRational& a, int k);
  friend ZVMFRational operator-(int k, const ZVMFRational& a);
  friend ZVMFRational operator*(const ZVMFRational& a, int k);
  friend ZVMFRational operator/(const ZVMFRational& a, int k);
  friend ZVMFRational operator/(int k, const ZVMFRational& a);
  friend ZVMFRational operator+(const ZVMFRational& a, double x) { return a + ZVMFRational(x); }
  friend ZVMFRational operator-(const ZVMFRational& a, double x) { return a - ZVMFRational(x); }
  friend ZVMFRational operator*(const ZVMFRational& a, double x) { return a * ZVMFRational(x); }
  friend ZVMFRational operator/(const ZVMFRational& a, double x) { return a / ZVMFRational(x); }

  ZVMFRational& operator+=(const ZVMFRational& o) { return *this = *this + o; }
  ZVMFRational& operator-=(const ZVMFRational& o) { return *this = *this - o; }
  ZVMFRational& operator*=(const ZVMFRational& o) { return *this = *this * o; }
  ZVMFRational& operator/=(const ZVMFRational& o) { return *this = *this / o; }
  ZVMFRational& operator+=(int k) { return *this = *this + k; }
  ZVMFRational& operator-=(int k) { return *this = *this - k; }
  ZVMFRational& operator*=(int k) { return k == 1 ? *this : *this = *this * k; }
  ZVMFRational& operator/=(int k) { return k == 1 ? *this : *this = *this / k; }
  ZVMFRational& operator++() { return *this += ZVMFRational(1); }
  ZVMFRational& operator--() { return *this -= ZVMFRational(1); }
  ZVMFRational operator++(int) { ZVMFRational old = *this; ++*this; return old; }
  ZVMFRational operator--(int) { ZVMFRational old = *this; --*this; return old; }

  ZVMFRational reciprocal() const { return ZVMFRational(denominator_, numerator_ == 0 ? 1 : numerator_); }
  // "n" or "n/d".
  std::string c_string() const;
  void c_display() const;

  // Best approximation of x/a within `limit` (continued fractions); true when exact.
  static bool reduce(int32_t* num, int32_t* den, int64_t x, int64_t a, int64_t limit);
  static int float2int(float f) { return static_cast<int>(f); }
  static int64_t zvmf_gcd(int64_t a, int64_t b);
  static uint32_t gcd(uint32_t a, uint32_t b);

 private:
  void setNormal(int64_t n, int64_t d);
  void setRaw(int64_t n, int64_t d);
  void setDouble(double x);
  int compare(const ZVMFRational& o) const;
  // The sum (sign 1) or difference (-1) over the least common multiple of the denominators.
  static ZVMFRational combine(const ZVMFRational& a, const ZVMFRational& b, int sign);

  int32_t numerator_ = 0;
  int32_t denominator_ = 1;
  double quotient_ = 0;
};

// Left operands that are plain numbers receive the single-precision quotient of the result.
int& operator+=(int& left, const ZVMFRational& r);
int& operator-=(int& left, const ZVMFRational& r);
int& operator*=(int& left, const ZVMFRational& r);
int& operator/=(int& left, const ZVMFRational& r);
double& operator+=(double& left, const ZVMFRational& r);
double& operator-=(double& left, const ZVMFRational& r);
double& operator*=(double& left, const ZVMFRational& r);
double& operator/=(double& left, const ZVMFRational& r);

ZVMF_Rational MakeRational(int32_t numerator, int32_t denominator);
// `limit` is ignored: the approximation always stays within 32 bits. NaN gives 0/0.
void Double2Rational(double x, int64_t limit, ZVMF_Rational* out);
double Rational2Double(ZVMF_Rational r);
