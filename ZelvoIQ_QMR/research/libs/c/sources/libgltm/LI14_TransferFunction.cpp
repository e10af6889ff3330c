/*
 * Integer arithmetic that builds a luma gain table in stages, each one reading arrays that an
 * earlier one filled. The exposure curve and the inverse target feed the slope computation, the
 * slopes are limited and summed in place into a mapping, and the mapping with the inverted tone
 * curve gives gains. The last stage scales those gains by an intensity and merges the exposure
 * curve back in. Derived curves are held as knots and read by linear interpolation, with 1024
 * standing for one in slopes and gains. Nothing is kept between calls, so the caller owns the
 * arrays and must respect the order.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/LI14_TransferFunction.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Linear fill of out[p + 1 .. j − 1] from out[p] towards y written at j.
void fillBetween(uint16_t* out, uint32_t p, uint32_t j, int64_t y) {
  // The early return also keeps j − p from being zero or wrapping. The step has 8 fractional bits:
  // from 0 towards 10 over 4 entries it is 640, which fills in 2, 5 and 7.
  if (j <= p + 1) return;
  const int64_t base = out[p];
  const int64_t step = ((y - base) * 256) / static_cast<int64_t>(j - p);
  for (uint32_t m = 1; m < j - p; ++m) out[p + m] = static_cast<uint16_t>(base + ((m * step) >> 8));
}

// A 257-knot curve read at a 12-bit level: knot (i >> 4) plus the interpolated fraction.
int32_t atLevel(const uint16_t* curve, uint32_t i) {
  // The cap keeps curve[k + 1] within the 257 knots; level 4095 reads 15/16 of the way from knot
  // 255 to knot 256.
  const uint32_t k = std::min<uint32_t>(i >> 4, 255);
  return curve[k] + ((static_cast<int32_t>(i & 15) * (curve[k + 1] - curve[k])) >> 4);
}

}  // namespace

void LI14_ComputeAutoExposureCompensation(uint16_t evBias, uint16_t* out) {
  if (evBias <= 64) {
    for (uint32_t i = 0; i < LI14_COMPENSATION_SIZE; ++i) out[i] = static_cast<uint16_t>(16 * i);
    return;
  }
  const uint32_t b = evBias;
  // A line of slope b / 64 runs up to output 3072, then a quadratic Bézier shoulder with control
  // point (P1, 4096) ends at (4096, 4096). For b = 128, P0 is 1536 and P1 is 2048, so the line
  // ends at knot 96 with 3072.
  const uint64_t P0 = 196608 / b, P1 = 262144 / b;
  uint32_t n = static_cast<uint32_t>(P0 >> 4);
  std::fill(out, out + LI14_COMPENSATION_SIZE, uint16_t{0});
  for (uint32_t i = 0; i <= n; ++i) out[i] = static_cast<uint16_t>((i * b) >> 2);
  uint64_t lastY = out[n];
  for (uint64_t t = 0; t <= 256; ++t) {
    const uint64_t u = 256 - t;
    const uint32_t X = static_cast<uint32_t>(
        std::min<uint64_t>((((u * u * P0) >> 16) + ((t * t) >> 4) + ((2 * u * t * P1) >> 16)) >> 4, 256));
    uint64_t Y = ((u * u * 3072) >> 16) + ((t * t) >> 4) + ((u * t) >> 3);
    // Rounding each term separately could make the curve dip; the maximum keeps it from falling.
    Y = std::max(Y, lastY);
    if (X > n + 1) fillBetween(out, n, X, static_cast<int64_t>(Y));
    // Several samples may land on one knot. Only the first is stored, and lastY moves only with a
    // stored knot.
    if (X >= n + 1) {
      out[X] = static_cast<uint16_t>(Y);
      lastY = Y;
    }
    n = std::max(n, X);
  }
}

void LI14_ComputeInvTarget(uint8_t mix, uint16_t* out) {
  const int64_t K = std::clamp<int64_t>(mix, 1, 8) * 128;
  out[0] = 0;
  int64_t p = 0;
  uint32_t j0 = 0;
  for (int64_t i = 1; i <= 255; ++i) {
    const int64_t s = (i * i) >> 8;
    // Blends the identity with a smoothstep, scaled by 1024. Mix 8 gives K = 1024, the pure
    // identity; at i = 128 both parts equal 128, so the midpoint does not move with the mix.
    const int64_t r = i * K + (3 * s - (((s * i) >> 7) & ~int64_t{1})) * (1024 - K);
    // Forces v above p, so the division by v − p below cannot be by zero.
    const int64_t v = std::max(r, p + 1);
    const uint32_t j = static_cast<uint32_t>(std::min<int64_t>(v >> 10, 257));
    const int64_t f = v % 1024;
    // Inverts the blend: 4 × i belongs to the fractional position v / 1024, so x is pulled back to
    // the whole position j, but never below the previous knot.
    const int64_t x = std::max<int64_t>(4 * i - (((f << 10) / (v - p)) >> 8), out[j0]);
    fillBetween(out, j0, j, x);
    out[j] = static_cast<uint16_t>(x);
    p = r;
    j0 = j;
  }
  // The second 1024 lets a reader at index 256 also fetch the entry after it.
  out[256] = out[257] = 1024;
}

void LI14_GetTransferFunctionDerivative(const uint16_t* T, const uint16_t* c, const uint16_t* invTarget,
                                        const uint16_t* histoY, uint32_t total, uint16_t* out) {
  int32_t V[LI14_SLOPES_SIZE] = {};
  const uint64_t divisor = total ? total : 1;
  uint64_t running = 0;
  int32_t bucket = -1, previousMean = 0;
  uint32_t count = 0, lastIndex = 0;
  int64_t sum = 0;
  bool written = false;
  for (uint32_t i = 0; i < 4096; ++i) {
    const int32_t a = atLevel(c, i);
    const uint32_t q = std::min<uint32_t>(static_cast<uint32_t>(std::max(a, 0)) >> 2, 1023);
    const uint32_t q1 = std::min<uint32_t>(q + 1, 1023);
    const int32_t d = std::min<int32_t>((((a & 3) * (T[q1] - T[q])) >> 2) + T[q], 1023);
    const int32_t b = std::max(d, 0) >> 3;
    running += histoY[i];
    const uint32_t h = static_cast<uint32_t>(std::min<uint64_t>(running * 256 / divisor, 256));
    const int32_t g = invTarget[h] + ((static_cast<int32_t>(h & 15) * (invTarget[h + 1] - invTarget[h])) >> 4);
    // Levels are grouped by display value in steps of 8. A change of group closes the previous one
    // and stores its mean target.
    if (b != bucket && count) {
      const int32_t mean = static_cast<int32_t>(sum / count);
      // Knot k sits at display level 16 × k, the border of groups 2k − 1 and 2k, hence the average
      // of two neighbouring means.
      const uint32_t k = static_cast<uint32_t>(std::min((bucket + 1) >> 1, 64));
      const int32_t value = (previousMean + mean) >> 1;
      for (uint32_t e = written ? lastIndex + 1 : 0; e < k; ++e) V[e] = value;
      V[k] = value;  // a later group of the same knot overwrites it
      lastIndex = std::max(lastIndex, k);
      written = true;
      previousMean = mean;
      count = 0;
      sum = 0;
    }
    bucket = b;
    ++count;
    sum += g;
  }
  // A tone curve that stops short of the top leaves the last knots at the last written value.
  for (uint32_t e = lastIndex + 1; e < 64; ++e) V[e] = V[lastIndex];
  // With the ends pinned to 0 and 1024 the differences add up to 1024, so the 64 slopes average
  // 1024.
  V[0] = 0;
  for (uint32_t j = 0; j < 63; ++j) out[j] = static_cast<uint16_t>((V[j + 1] - V[j]) * 64);
  out[63] = static_cast<uint16_t>((1024 - V[63]) * 64);
}

void LI14_IntegrateTransferFunction(uint16_t thLow, uint16_t thHigh, uint16_t* s) {
  const auto deficitBelow = [s](int64_t limit) {
    int64_t d = 0;
    for (int k = 0; k < 64; ++k)
      if (s[k] < limit) d += limit - s[k];
    return d;
  };
  const auto excessAbove = [s](int64_t limit) {
    int64_t e = 0;
    for (int k = 0; k < 64; ++k)
      if (s[k] > limit) e += s[k] - limit;
    return e;
  };
  int64_t low = thLow, high = thHigh;
  const int64_t D = deficitBelow(low), E = excessAbove(high);
  // Clipping should take away as much as it adds, so one limit is moved by bisection until both
  // amounts nearly agree. With 32 slopes of 0, 32 of 2048 and limits 409 and 2560, the deficit is
  // 13088 and the excess 0; the upper limit drops to 1639, where the excess is 13088 too.
  if (std::llabs(E - D) >= 10) {
    if (E > D) {
      int64_t a = thLow, b = 1024, mid = a;
      for (int step = 0; step < 10; ++step) {
        mid = (a + b) >> 1;
        const int64_t deficit = deficitBelow(mid);
        if (std::llabs(deficit - E) <= 9) break;
        (E > deficit ? a : b) = mid;
      }
      low = mid;
    } else {
      int64_t lo = 1024, hi = thHigh, mid = hi;
      for (int step = 0; step < 100; ++step) {
        mid = lo + ((hi - lo) >> 1);
        const int64_t excess = excessAbove(mid);
        if (std::llabs(excess - D) <= 9) break;
        (excess > D ? lo : hi) = mid;
      }
      high = mid;
    }
  }
  int64_t v[64];
  // The limited slopes go to a copy because s is overwritten with the mapping below.
  for (int k = 0; k < 64; ++k) v[k] = s[k] < low ? low : std::min<int64_t>(s[k], high);
  int64_t S[64];
  S[0] = v[0];
  S[63] = v[63];
  for (int k = 1; k < 63; ++k) S[k] = (v[k - 1] + v[k] + v[k + 1]) / 3;
  for (int k = 0; k < 64; ++k) v[k] = (k < 2 || k > 61) ? S[k] : (S[k - 2] + S[k - 1] + S[k] + S[k + 1] + S[k + 2]) / 5;
  int64_t total = 0;
  for (int k = 0; k < 64; ++k) total += v[k];
  if (total == 0) total = 1;
  int64_t partial = 0;
  s[0] = 0;
  for (int j = 1; j <= 64; ++j) {
    partial += v[j - 1];
    // Dividing by the smoothed total makes the last knot exactly 1024, whatever clipping and
    // smoothing did to the sum.
    s[j] = static_cast<uint16_t>(partial * 1024 / total);
  }
}

void LI14_inverseToneCurve(const uint16_t* T, uint16_t* out) {
  out[0] = 0;
  uint32_t last = 0;
  for (uint32_t i = 0; i < 1024; ++i) {
    const uint32_t q = std::min<uint32_t>(T[i] >> 2, 255);
    // Keeps the first input that reaches each output step; flat or falling stretches add nothing.
    if (q <= last) continue;
    fillBetween(out, last, q, i);
    out[q] = static_cast<uint16_t>(i);
    last = q;
  }
  if (last < 255) fillBetween(out, last, 256, 1024);
  out[256] = 1024;
}

void LI14_SwitchSpaceAndComputeGain(const uint16_t* T, const uint16_t* I, const uint16_t* M, uint16_t* out) {
  for (uint32_t k = 0; k < 256; ++k) {
    // Knot 0 uses luma 1 to avoid dividing by zero.
    const uint32_t L = k ? 4 * k : 1;
    const uint32_t t = std::min<uint32_t>(T[L], 1023);
    const int64_t u = int64_t{M[t >> 4]} * 16 + int64_t{t & 15} * (M[(t >> 4) + 1] - M[t >> 4]);
    const uint32_t ui = static_cast<uint32_t>(std::clamp<int64_t>(u, 0, 16383));
    const int64_t w = int64_t{I[ui >> 6]} * 64 + int64_t{ui & 63} * (I[(ui >> 6) + 1] - I[ui >> 6]);
    const uint32_t shifted = static_cast<uint32_t>(static_cast<uint64_t>(std::max<int64_t>(w, 0)) << 10);
    // With identity curves, k = 64 gives L = 256 and w = 16384, hence a gain of 1024.
    out[k] = static_cast<uint16_t>((shifted / L) >> 6);
  }
  out[256] = out[255];
}

void LI14_ScaleGainAndFitSpline(const uint16_t* gain, const uint16_t* compensation, uint8_t intensity,
                                uint8_t intensityFloor, uint16_t gainCorrection, float skyness, int16_t* table) {
  const int64_t floor = intensityFloor;
  const uint8_t s = static_cast<uint8_t>((floor * 1024 + (int64_t{intensity} - floor) * gainCorrection) / 1024);
  const uint8_t S = static_cast<uint8_t>(static_cast<int64_t>(s * static_cast<double>(skyness) + 0.5));
  for (uint32_t k = 0; k < 4098; ++k) {
    // Entry k stands for luma k − 1. The clamp avoids a zero divisor and gives each outer entry
    // the same luma as its neighbour.
    const uint32_t x = std::clamp<int64_t>(int64_t{k} - 1, 1, 4095);
    const int32_t a = atLevel(compensation, x);
    const uint32_t ka = std::min<uint32_t>(static_cast<uint32_t>(std::max(a, 0)) >> 4, 255);
    const int16_t g =
        static_cast<int16_t>(gain[ka] + ((static_cast<int32_t>(a & 15) * (gain[ka + 1] - gain[ka])) >> 4));
    // Moves the gain towards 1024 by S / 256. A gain of 2048 with S = 128 gives 1536, stored as
    // 192 when a equals x; unity is stored as 128.
    const int64_t v = ((static_cast<int64_t>(g - 1024) * S) >> 8) + 1024;
    table[k] = static_cast<int16_t>(static_cast<uint16_t>((v * a) / x) >> 3);
  }
  table[0] = static_cast<int16_t>(2 * table[0] - table[1]);
  table[4097] = static_cast<int16_t>(2 * table[4097] - table[4096]);
}
