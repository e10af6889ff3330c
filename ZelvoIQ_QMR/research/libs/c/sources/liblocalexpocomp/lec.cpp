#include "ZelvoIQ_QMR/research/libs/c/sources/liblocalexpocomp/lec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Dispatch.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_FixedPoint.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Interpolate.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Parallel.h"

namespace lec {
namespace {

constexpr uint32_t kSaneShootingValue = 100;

uint64_t product(const shootingParams& s) { return uint64_t{s.gain} * s.exposureTime; }

}  // namespace

int initLEC(params* p, const struct imageCircle* circle) {
  std::memset(p, 0, sizeof(*p));
  p->thLow[0] = 256;
  p->thLow[1] = 51;
  p->thHigh[0] = 768;
  p->thHigh[1] = 921;
  p->idxDeltaEv[0] = 0;
  p->idxDeltaEv[1] = 4096;
  if (circle) p->imageCircle = *circle;
  p->max_deltaEV = 2048;
  p->mid_weight = 128;
  p->strategy = 3;
  p->disable = false;
  return 0;
}

int uninitLEC(params* p) {
  std::memset(p, 0, sizeof(*p));
  return 0;
}

void updateInputParams(params* p, const vrqpre::inputParams& current, const vrqpre::inputParams& other) {
  p->shootingCurrentImage = {current.gain, current.exposureTime};
  p->shootingOtherImage = {other.gain, other.exposureTime};
  p->imageCircle = {static_cast<uint16_t>(current.centerX), static_cast<uint16_t>(current.centerY)};
}

void ensureSanity(params& p, uint16_t rows, uint16_t cols) {
  shootingParams& a = p.shootingCurrentImage;
  shootingParams& b = p.shootingOtherImage;
  if (!a.gain || !a.exposureTime || !b.gain || !b.exposureTime) {
    a = b = {kSaneShootingValue, kSaneShootingValue};
  }
  if (p.imageCircle.centerX == 0 || p.imageCircle.centerX >= cols) p.imageCircle.centerX = cols / 2;
  if (p.imageCircle.centerY == 0 || p.imageCircle.centerY >= rows) p.imageCircle.centerY = rows / 2;
}

uint16_t query(uint16_t key, const uint16_t* keys, const uint16_t* values, uint16_t n) {
  uint16_t out = 0;
  qmrcc::QMRCC_Interpolate1D(keys, values, n, key, 1u, &out);
  return out;
}

void computeLEC(uint16_t rows, uint16_t cols, const params& p, results& r) {
  const uint64_t P = product(p.shootingCurrentImage), Q = product(p.shootingOtherImage);
  const blockutils::DeltaEV delta = blockutils::getDeltaEV(P, Q);
  int64_t g = P > Q ? delta.Einv : delta.E;
  const int64_t other = P > Q ? delta.E : delta.Einv;
  const int64_t M = std::max<int64_t>(p.max_deltaEV, 1);
  int64_t k = 1024;
  if (g > 1024 && g > M) {
    switch (p.strategy) {
      case 1:
        k = (g * g * 1024 + M * M / 2) / (M * M);
        g = M;
        break;
      case 2:
        g = M;
        break;
      case 3:
        k = (g * 1024 + M / 2) / M;
        g = M;
        break;
      default:
        break;
    }
    if (p.mid_weight != 128)
      g = static_cast<int64_t>(1024.0 * std::pow(g / 1024.0, 2.0 * (1.0 - p.mid_weight / 256.0)));
    g = static_cast<uint32_t>(g * k) >> 10;
  } else if (g <= 1024 && other > M) {
    int64_t n = M;
    switch (p.strategy) {
      case 3:
        k = (other / 2 + M * 1024) / other;
        break;
      case 2: {
        const int64_t o2 = static_cast<uint32_t>(other * other);
        k = o2 ? (o2 / 2 + M * M * 1024) / o2 : k;
        break;
      }
      case 1:
        break;
      default:
        n = other;
        break;
    }
    if (p.mid_weight != 128) n = static_cast<int64_t>(1024.0 * std::pow(n / 1024.0, 2.0 * p.mid_weight / 256.0));
    n = std::max<int64_t>(n, 1);
    g = (k * 1024 + n / 2) / n;
  }
  const int64_t x = g >= 1024 ? g : (g > 0 ? (g / 2 + (1 << 20)) / g : 65535);
  const uint16_t key = static_cast<uint16_t>(std::min<int64_t>(x, 65535));
  const uint16_t low = query(key, p.idxDeltaEv, p.thLow, 2);
  const uint16_t high = query(key, p.idxDeltaEv, p.thHigh, 2);
  // The half-unit term of the numerator and the rounding of the division both stay: the record
  // the GPU reads has always been computed so (equal exposures give a slope of 1).
  const int64_t span = int64_t{high} - low;
  const int64_t N = (g - k) * 2048 + span;
  const int64_t D = 2 * span;
  r.slope = D == 0 ? 0 : static_cast<int32_t>((N + (N < 0 ? -1 : 1) * (std::llabs(D) / 2)) / D);
  r.thresholdLow = low;
  r.thresholdHigh = high;
  r.r = static_cast<uint16_t>(std::max(rows, cols) >> 1);
  r.pad = 0;
  r.correctionMin = static_cast<uint32_t>(k);
  r.imageCircle = p.imageCircle;
}

uint32_t desaturationManagement(uint32_t value, uint16_t correction, uint16_t p_slope) {
  const int64_t slope = std::max<uint16_t>(p_slope, 4);
  const int64_t kept = 65536 - slope * 16384 + ((slope * value + 2) >> 2);
  const int64_t scaled = (int64_t{correction} * value + 512) >> 10;
  return static_cast<uint32_t>(std::max<int64_t>({kept, scaled, 0}));
}

namespace {

// floor(x) for |x| < 2^51 in plain arithmetic, which vectorises: the nearest integer through the
// 2^52 + 2^51 shift, lowered by one where it lies above x.
inline double exactFloor(double x) {
  constexpr double kShift = 6755399441055744.0;
  const double nearest = (x + kShift) - kShift;
  return nearest - (nearest > x ? 1.0 : 0.0);
}

// The radial correction at distances dx = first … end − 1 from the centre column, at row offset
// dy: d = √((dx² + dy²) / r²) × 1024, v = ⌊clamp(d, low, high) − low⌋ × slope, c = (v rounded
// shift 10) + correctionMin, kept in 16 bits. Each step is exact in double (|v| < 2^47), so this
// is the integer definition, computed four or eight distances at a time.
struct Radial {
  double radius2, low, high, slope, correctionMin;

  double distance(uint32_t a, double dy2) const { return std::sqrt((double(a) * a + dy2) / radius2) * 1024.0; }
};

QMRCC_AVX2_CLONES
void correctionsAtDistances(const Radial& radial, double dy2, uint32_t first, uint32_t end, uint32_t* __restrict out) {
  const double radius2 = radial.radius2, low = radial.low, high = radial.high, slope = radial.slope;
  const double correctionMin = radial.correctionMin;
  for (uint32_t a = first; a < end; ++a) {
    const double d = std::sqrt((double(a) * a + dy2) / radius2) * 1024.0;
    const double v = exactFloor(std::max(low, std::min(d, high)) - low) * slope;
    const double c = exactFloor((v + (v >= 0.0 ? 512.0 : -512.0)) * (1.0 / 1024.0)) + correctionMin;
    out[a] = static_cast<uint32_t>(static_cast<int32_t>(c - 65536.0 * exactFloor(c * (1.0 / 65536.0))));
  }
}

// The first distance in [0, count) whose d passes `bound` (d > bound, or d ≥ bound when `reach`),
// d growing with the distance.
uint32_t firstDistancePast(const Radial& radial, double dy2, uint32_t count, double bound, bool reach) {
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const double d = radial.distance(mid, dy2);
    if (reach ? d >= bound : d > bound) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// The corrections of one row by distance: computed across the ring between the two radii, the
// same value inside the inner radius and outside the outer one.
void correctionsOfRow(const Radial& radial, int32_t dy, uint32_t count, uint32_t* out) {
  const double dy2 = double(dy) * dy;
  const uint32_t inner = firstDistancePast(radial, dy2, count, radial.low, false);
  const uint32_t outer = std::max(inner, firstDistancePast(radial, dy2, count, radial.high, true));
  correctionsAtDistances(radial, dy2, inner, outer, out);
  if (inner > 0) {
    correctionsAtDistances(radial, dy2, inner - 1, inner, out);
    std::fill(out, out + inner - 1, out[inner - 1]);
  }
  if (outer < count) {
    correctionsAtDistances(radial, dy2, outer, outer + 1, out);
    std::fill(out + outer + 1, out + count, out[outer]);
  }
}

// ⌊n / d⌋ for n < 2^32, 1 ≤ d < 2^16 and a quotient of at most 2^16, without a division of
// integers: the float quotient of `approx` (n rounded to float) is within 2^−7 of n / d, so its
// truncation is off by at most one, which the remainder (exact modulo 2^32, in (−d, 2d)) corrects.
inline uint32_t exactQuotient(uint32_t n, float approx, uint32_t d) {
  const uint32_t q = static_cast<uint32_t>(static_cast<int32_t>(approx / static_cast<float>(d)));
  const int32_t remainder = static_cast<int32_t>(n - q * d);
  return q - (remainder < 0 ? 1u : 0u) + (remainder >= static_cast<int32_t>(d) ? 1u : 0u);
}

// One row of the correction, c per pixel. A gain above unity scales (c × 64 in 16 fractional
// bits, the same as (v × c + 512) >> 10); at or below unity the brightest channel follows the
// desaturation curve, f = (t × 65536 + m / 2) / m, an exact quotient below 2^32. Every product
// fits 32 bits: f ≤ 65536 since t ≤ m.
template <bool kDarkening, bool kBrightening>
QMRCC_AVX2_CLONES void correctRow(uint16_t* __restrict red, uint16_t* __restrict green, uint16_t* __restrict blue,
                                  const uint32_t* __restrict correction, uint32_t cols) {
  for (uint32_t x = 0; x < cols; ++x) {
    const uint32_t c = correction[x];
    const uint32_t r = red[x], g = green[x], b = blue[x];
    uint32_t outR = 0, outG = 0, outB = 0;
    if constexpr (kDarkening) {
      // Pixels near full scale keep almost all of their value instead of turning grey.
      const uint32_t m = std::max(std::max(r, g), b);
      const int32_t kept = -32768 + static_cast<int32_t>((6 * m + 2) >> 2);
      const int32_t scaled = static_cast<int32_t>((std::min(c, 1024u) * m + 512) >> 10);
      const uint32_t t = static_cast<uint32_t>(std::min(std::max(std::max(kept, scaled), 0), 65535));
      const uint32_t mm = m ? m : 1;
      const uint32_t half = mm >> 1;
      const float approx = static_cast<float>(static_cast<int32_t>(t)) * 65536.0f + static_cast<float>(static_cast<int32_t>(half));
      const uint32_t f = exactQuotient(t * 65536u + half, approx, mm);
      outR = (r * f + 32768) >> 16;
      outG = (g * f + 32768) >> 16;
      outB = (b * f + 32768) >> 16;
    }
    if constexpr (kBrightening) {
      const bool brightening = !kDarkening || c > 1024;
      outR = brightening ? (r * c + 512) >> 10 : outR;
      outG = brightening ? (g * c + 512) >> 10 : outG;
      outB = brightening ? (b * c + 512) >> 10 : outB;
    }
    red[x] = static_cast<uint16_t>(std::min(outR, 65535u));
    green[x] = static_cast<uint16_t>(std::min(outG, 65535u));
    blue[x] = static_cast<uint16_t>(std::min(outB, 65535u));
  }
}

// A run of a row's columns whose gain is not exactly unity, and how many of them brighten.
struct Run {
  uint32_t first, end, brightening;
};

// The runs of a row's corrections that change pixels: at a gain of exactly 1024 both kernels
// give back the pixel as it is ((v × 1024 + 512) >> 10 = v, and the desaturation curve gives
// t = m, so f = 65536), so those columns are left alone.
void changingRuns(const uint32_t* correction, uint32_t cols, std::vector<Run>& runs) {
  runs.clear();
  uint32_t x = 0;
  while (x < cols) {
    while (x < cols && correction[x] == 1024) ++x;
    if (x == cols) break;
    Run run{x, x, 0};
    while (x < cols && correction[x] != 1024) run.brightening += correction[x++] > 1024 ? 1 : 0;
    run.end = x;
    runs.push_back(run);
  }
}

// The row kernel for the gains a run holds (`brightening` of its `cols` corrections above unity):
// darkening only, brightening only, or both.
void correctRowOf(uint16_t* red, uint16_t* green, uint16_t* blue, const uint32_t* correction, uint32_t cols,
                  uint32_t brightening) {
  if (cols == 0) return;
  if (brightening == 0) {
    correctRow<true, false>(red, green, blue, correction, cols);
  } else if (brightening == cols) {
    correctRow<false, true>(red, green, blue, correction, cols);
  } else {
    correctRow<true, true>(red, green, blue, correction, cols);
  }
}

// The corrections of a row's columns from those by distance: mirrored about the centre column,
// read backwards on its left and forwards on its right, when no offset wraps in 16 bits.
QMRCC_AVX2_CLONES
void spreadOverColumns(const uint32_t* __restrict byDistance, const uint16_t* __restrict columnDistance,
                       uint32_t centre, uint32_t cols, uint32_t* __restrict out) {
  if (centre > 32768 || cols > centre + 32768u) {
    for (uint32_t x = 0; x < cols; ++x) out[x] = byDistance[columnDistance[x]];
    return;
  }
  // Signed indices: the compiler sees a plain backward run, not a wrapping one.
  const int32_t left = static_cast<int32_t>(std::min(centre, cols)), c = static_cast<int32_t>(centre);
  for (int32_t x = 0; x < left; ++x) out[x] = byDistance[c - x];
  std::copy(byDistance, byDistance + (cols - left), out + left);
}

}  // namespace

void executeLEC(uint16_t* image, uint16_t rows, uint16_t cols, const params& p) {
  if (static_cast<uint32_t>(product(p.shootingCurrentImage)) == static_cast<uint32_t>(product(p.shootingOtherImage)))
    return;
  results r{};
  computeLEC(rows, cols, p, r);
  const size_t n = size_t{rows} * cols;
  uint16_t* R = image;
  uint16_t* G = image + n;
  uint16_t* B = image + 2 * n;
  const Radial radial{std::max(1.0, static_cast<double>(r.r) * r.r), static_cast<double>(r.thresholdLow),
                      std::max<double>(r.thresholdHigh, r.thresholdLow), static_cast<double>(r.slope),
                      static_cast<double>(r.correctionMin)};
  // The correction depends on the distance from the centre only: each row takes it once per
  // column distance |dx| (offsets wrap in 16 bits as the pixel offsets do).
  std::vector<uint16_t> columnDistance(cols);
  uint32_t farthest = 0;
  for (uint32_t x = 0; x < cols; ++x) {
    const int32_t dx = static_cast<int16_t>(x - r.imageCircle.centerX);
    columnDistance[x] = static_cast<uint16_t>(dx < 0 ? -dx : dx);
    farthest = std::max<uint32_t>(farthest, columnDistance[x]);
  }
  // Rows the same distance above and below the centre share their corrections: they are taken in
  // order of that distance, and each run of equal distances computes the corrections once.
  std::vector<uint16_t> rowDistance(rows);
  std::vector<uint32_t> rowsAtDistance(size_t{32768} + 2, 0);
  for (uint32_t y = 0; y < rows; ++y) {
    const int32_t dy = static_cast<int16_t>(y - r.imageCircle.centerY);
    rowDistance[y] = static_cast<uint16_t>(dy < 0 ? -dy : dy);
    ++rowsAtDistance[rowDistance[y] + 1];
  }
  for (size_t d = 1; d < rowsAtDistance.size(); ++d) rowsAtDistance[d] += rowsAtDistance[d - 1];
  std::vector<uint32_t> order(rows);
  for (uint32_t y = 0; y < rows; ++y) order[rowsAtDistance[rowDistance[y]]++] = y;
  qmrcc::parallelRows(rows, [&](uint32_t first, uint32_t end) {
    std::vector<uint32_t> byDistance(farthest + 1), correction(cols);
    std::vector<Run> runs;
    int32_t computedFor = -1;
    for (uint32_t i = first; i < end; ++i) {
      const uint32_t y = order[i];
      if (rowDistance[y] != computedFor) {
        computedFor = rowDistance[y];
        correctionsOfRow(radial, computedFor, farthest + 1, byDistance.data());
        spreadOverColumns(byDistance.data(), columnDistance.data(), r.imageCircle.centerX, cols, correction.data());
        changingRuns(correction.data(), cols, runs);
      }
      const size_t row = size_t{y} * cols;
      for (const Run& run : runs) {
        const size_t at = row + run.first;
        correctRowOf(R + at, G + at, B + at, correction.data() + run.first, run.end - run.first, run.brightening);
      }
    }
  });
}

}  // namespace lec
