/*
 * Works out how far one lens must be brightened or darkened to meet the other, and the radial
 * curve that applies it. computePreStitchParams turns the two exposure products into a pair of
 * reciprocal gains, then uses query, a one-value form of interpolate, to read both thresholds from
 * the small tables.
 */
#include "OmniraKit/Renderer/liblocalexpocomp/ZVIQPreStitch.h"

#include <algorithm>
#include <cmath>

void ZVIQPreStitch::interpolate(const uint16_t* x, const uint16_t* y, uint32_t size, uint16_t value,
                                uint32_t sizeInterp, uint16_t* interp) {
  if (!x || !y || !interp || size == 0) return;
  const auto copyEntry = [&](uint32_t i) { std::copy_n(y + size_t{i} * sizeInterp, sizeInterp, interp); };
  if (value <= x[0]) return copyEntry(0);
  // Stops at the first key above value, so x[i - 1] <= value < x[i]; reaching size means value is
  // at or past the last key.
  uint32_t i = 1;
  while (i < size && x[i] <= value) ++i;
  if (i == size) return copyEntry(size - 1);
  const uint16_t* lo = y + size_t{i - 1} * sizeInterp;
  const uint16_t* hi = y + size_t{i} * sizeInterp;
  if (x[i] == x[i - 1]) {
    std::copy_n(lo, sizeInterp, interp);
    return;
  }
  const float dv = static_cast<float>(value - x[i - 1]);
  const float dx = static_cast<float>(x[i] - x[i - 1]);
  for (uint32_t j = 0; j < sizeInterp; ++j) {
    const float dy = static_cast<float>(int32_t{hi[j]} - int32_t{lo[j]});
    // Between two table entries, so always within the 16-bit range.
    interp[j] = static_cast<uint16_t>(std::trunc(dv * dy / dx + static_cast<float>(lo[j])));
  }
}

uint16_t ZVIQPreStitch::query(uint16_t value, const uint16_t* index, const uint16_t* values, uint32_t nValues) {
  uint16_t out = 0;
  interpolate(index, values, nValues, value, 1, &out);
  return out;
}

void ZVIQPreStitch::computePreStitchParams(const lec::shootingParams* shootingParams,
                                           const lec::shootingParams* otherShootingParams, int32_t width,
                                           int32_t height) {
  if (!shootingParams || !otherShootingParams) return;
  const uint64_t pc = uint64_t{shootingParams->gain} * shootingParams->exposureTime;
  const uint64_t po = uint64_t{otherShootingParams->gain} * otherShootingParams->exposureTime;
  const uint64_t larger = std::max(pc, po), smaller = std::min(pc, po);
  // The ratio is taken in steps of 1/1024: products 4096 and 1024 give d = 4 and 1024 / 4 = 256,
  // so f = 0.25. If the larger product is below 1024, d is 0 and f stays 1, which means no
  // correction.
  const uint64_t d = larger >> 10;
  float f = 1.0f;
  if (d != 0) f = static_cast<float>(static_cast<uint32_t>(smaller / d)) / 1024.0f;
  // One lens without light would make the ratio 0 and the gain infinite; the ratio's own
  // resolution, 1/1024, is the darkest it can tell apart.
  f = std::max(f, 1.0f / 1024.0f);

  // Half the logarithm is a square root, so the lenses share the correction: f = 0.25 gives g = 2
  // and h = 0.5, and both products, 1024 and 4096, arrive at 2048.
  const float halfLog = -0.5f * std::log2(f);
  const float g = static_cast<float>(std::pow(2.0, static_cast<double>(halfLog)));
  const float h = 1.0f / g;
  const float k = pc < po ? g : h;  // the darker lens is brightened, the brighter darkened
  const float kOther = pc < po ? h : g;

  localExpCorrectionMin_ = std::min(1.0f, k);
  localExpCorrectionMax_ = std::max(k, 1.0f);

  const float a = k * 1023.0f, b = kOther * 1023.0f;
  // Taking the larger gain gives both lenses the same thresholds. For g = 2, q is 2046, which
  // looks up 153 and 844. As f is at least 1/1024, g is at most 32 and q fits in 16 bits.
  const uint16_t q = static_cast<uint16_t>(b > a ? b : a);
  localExpThreshLow_ = static_cast<float>(query(q, kIndex, kThreshLow, 2)) / 1023.0f;
  localExpThreshHigh_ = static_cast<float>(query(q, kIndex, kThreshHigh, 2)) / 1023.0f;
  expCurveSlope_ = (k - 1.0f) / (localExpThreshHigh_ - localExpThreshLow_);
  r_ = static_cast<float>(std::max(width, height) >> 1);
}
