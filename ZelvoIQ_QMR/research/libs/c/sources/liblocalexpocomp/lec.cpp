#include "ZelvoIQ_QMR/research/libs/c/sources/liblocalexpocomp/lec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

void executeLEC(uint16_t* image, uint16_t rows, uint16_t cols, const params& p) {
  if (static_cast<uint32_t>(product(p.shootingCurrentImage)) == static_cast<uint32_t>(product(p.shootingOtherImage)))
    return;
  results r{};
  computeLEC(rows, cols, p, r);
  const size_t n = size_t{rows} * cols;
  uint16_t* R = image;
  uint16_t* G = image + n;
  uint16_t* B = image + 2 * n;
  const double radius2 = std::max(1.0, static_cast<double>(r.r) * r.r);
  const double low = r.thresholdLow, high = std::max<double>(r.thresholdHigh, r.thresholdLow);
  qmrcc::parallelRows(rows, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      const int32_t dy = static_cast<int16_t>(y - r.imageCircle.centerY);
      for (uint32_t x = 0; x < cols; ++x) {
        const int32_t dx = static_cast<int16_t>(x - r.imageCircle.centerX);
        const double d = std::sqrt((double(dx) * dx + double(dy) * dy) / radius2) * 1024.0;
        const int64_t v = static_cast<int64_t>(std::clamp(d, low, high) - low) * r.slope;
        const uint16_t c = static_cast<uint16_t>(qmrcc::roundedShift(v, 10) + r.correctionMin);
        const size_t i = size_t{y} * cols + x;
        uint64_t f;
        if (c <= 1024) {
          // Darkening: pixels near full scale keep almost all of their value instead of turning grey.
          const uint32_t m = std::max({R[i], G[i], B[i]});
          const uint64_t t = std::min<uint32_t>(desaturationManagement(m, c, 6), 65535);
          const uint64_t mm = m ? m : 1;
          f = (t * 65536 + mm / 2) / mm;
        } else {
          f = uint64_t{c} * 64;
        }
        R[i] = static_cast<uint16_t>(std::min<uint64_t>((R[i] * f + 32768) >> 16, 65535));
        G[i] = static_cast<uint16_t>(std::min<uint64_t>((G[i] * f + 32768) >> 16, 65535));
        B[i] = static_cast<uint16_t>(std::min<uint64_t>((B[i] * f + 32768) >> 16, 65535));
      }
    }
  });
}

}  // namespace lec
