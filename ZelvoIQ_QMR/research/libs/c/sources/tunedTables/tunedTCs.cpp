// Tone curves. Only a few values of each curve are reference tuning (the knots below); the rest is
// a plausible default: a monotone cubic (Fritsch–Carlson) through the knots, and each inverse curve
// the numerical inverse of its direct partner. A calibrated camera replaces the whole tables.

#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/tunedTCs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tunedTCs {
namespace {

struct Knot {
  double x, y;
};

// Monotone cubic through ascending knots.
class MonotoneCurve {
 public:
  explicit MonotoneCurve(std::vector<Knot> knots) : k_(std::move(knots)), m_(k_.size()) {
    const size_t n = k_.size();
    std::vector<double> d(n - 1), h(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
      h[i] = k_[i + 1].x - k_[i].x;
      d[i] = (k_[i + 1].y - k_[i].y) / h[i];
    }
    m_[0] = d[0];
    m_[n - 1] = d[n - 2];
    for (size_t i = 1; i + 1 < n; ++i) {
      if (d[i - 1] * d[i] <= 0) {
        m_[i] = 0;
        continue;
      }
      const double w1 = 2 * h[i] + h[i - 1], w2 = h[i] + 2 * h[i - 1];
      m_[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i]);
    }
  }

  double operator()(double x) const {
    size_t i = 0;
    while (i + 2 < k_.size() && x > k_[i + 1].x) ++i;
    const double h = k_[i + 1].x - k_[i].x;
    const double t = std::clamp((x - k_[i].x) / h, 0.0, 1.0);
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * k_[i].y + (t3 - 2 * t2 + t) * h * m_[i] + (-2 * t3 + 3 * t2) * k_[i + 1].y +
           (t3 - t2) * h * m_[i + 1];
  }

  // The x at which the curve reaches y (the curve never falls).
  double inverse(double y) const {
    double lo = k_.front().x, hi = k_.back().x;
    for (int it = 0; it < 60; ++it) {
      const double mid = 0.5 * (lo + hi);
      ((*this)(mid) < y ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
  }

 private:
  std::vector<Knot> k_;
  std::vector<double> m_;
};

uint16_t level(double v) { return static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 1023L)); }

using Table = std::array<uint16_t, kCurveSize>;

// The reference values of a direct curve at 0, 16, 64, 128, 256, 512, 768 and 1023, and those of
// its inverse partner at the same inputs (the inverse's points are knots of the direct curve too).
constexpr double kInputs[8] = {0, 16, 64, 128, 256, 512, 768, 1023};

std::vector<Knot> knotsOf(const double (&direct)[8], const double* inverse) {
  std::vector<Knot> knots;
  for (int i = 0; i < 8; ++i) knots.push_back({kInputs[i], direct[i]});
  if (inverse)
    for (int i = 1; i < 7; ++i) knots.push_back({inverse[i], kInputs[i]});
  std::sort(knots.begin(), knots.end(), [](const Knot& a, const Knot& b) { return a.x < b.x; });
  return knots;
}

void fillPair(Table& direct, Table* inverse, const double (&d)[8], const double* inv) {
  const MonotoneCurve curve(knotsOf(d, inv));
  for (int i = 0; i < kCurveSize; ++i) direct[i] = level(curve(i));
  if (inverse)
    for (int i = 0; i < kCurveSize; ++i) (*inverse)[i] = level(curve.inverse(i));
}

struct Tables {
  std::array<Table, kNbCurves> curves{};

  Tables() {
    constexpr double flat[8] = {0, 53, 165, 268, 437, 707, 894, 1023};
    constexpr double flatInv[8] = {0, 5, 19, 45, 120, 314, 586, 1023};
    constexpr double color[8] = {0, 31, 111, 202, 363, 661, 885, 1023};
    constexpr double colorInv[8] = {0, 8, 35, 75, 170, 380, 621, 1023};
    constexpr double srgb[8] = {0, 97, 267, 381, 538, 738, 892, 1023};
    constexpr double srgbInv[8] = {0, 3, 11, 23, 60, 231, 560, 1023};
    constexpr double full[8] = {0, 159, 376, 514, 688, 863, 963, 1023};
    constexpr double flatMode[8] = {0, 218, 451, 585, 729, 875, 962, 1023};
    fillPair(curves[flat_direct], &curves[flat_inverse], flat, flatInv);
    fillPair(curves[zelvo_color_direct], &curves[zelvo_color_inverse], color, colorInv);
    fillPair(curves[sRGB_direct], &curves[sRGB_inverse], srgb, srgbInv);
    fillPair(curves[TC_full_direct], nullptr, full, nullptr);
    fillPair(curves[TC_flatMode_direct], nullptr, flatMode, nullptr);
    curves[TC_staticToneMapping].fill(4096);  // a flat gain of 1.0, 12 fractional bits
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

const uint16_t* getPointer(int curve) {
  if (curve < 0 || curve >= kNbCurves) return nullptr;
  return tables().curves[curve].data();
}

}  // namespace tunedTCs
