/*
 * Turns one seam row per ring column into displacement pairs and smooths those pairs into a
 * two-dimensional field. A row becomes a displacement in texels, which getDisplacement projects on
 * the epipolar tangent at that column's angle and scales by the field's size. From there
 * processShortestPath packs pairs, running sums and window constants for the kernel, while
 * displacementPairs followed by integralImageDisplacementMap builds the field on the CPU. Both
 * routes take the window size and fade step from the same helpers, so a change there moves both.
 * No state is kept between calls.
 */
#include "OmniraKit/Seams/ZVWarpDisplacement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

// With the class constants the range is 51.2 texels, so row 74 of 148 gives 0.5 · 51.2 − 40.96 =
// −15.36. The row is not clamped; one outside the map extrapolates along the same line.
float ZVWarpDisplacement::yDisp_to_fDisp(int32_t y, int overlapResolution, int costMapHeight, float closeDepthLimit,
                                         float farDepthLimit) {
  const float resolution = static_cast<float>(overlapResolution);
  const float range = farDepthLimit * resolution + closeDepthLimit * resolution;
  return (static_cast<float>(y) / static_cast<float>(costMapHeight)) * range - closeDepthLimit * resolution;
}

void ZVWarpDisplacement::epipolarTangent(double& epipoX, double& epipoY, double theta, double xShift, double yShift,
                                         double zShift) {
  const double tx = std::cos(theta) * xShift + std::sin(theta) * yShift;
  const double ty = zShift;
  // The negative root turns the unit vector against the offset: tx = 3, ty = 4 gives n = −5 and
  // the tangent (−0.6, −0.8).
  const double n = -std::sqrt(tx * tx + ty * ty);
  // Negative zero compares equal to 0.0, so a zero offset is caught here. Dividing would give NaN,
  // which the running sums would carry into the columns after it.
  if (n == 0.0) {
    epipoX = 0.0;
    epipoY = 0.0;
    return;
  }
  epipoX = tx / n;
  epipoY = ty / n;
}

void ZVWarpDisplacement::epipolarTangentAndOrthogonal(double& epipoX, double& epipoY, double& orthoX, double& orthoY,
                                                      double theta, double xShift, double yShift, double zShift) {
  epipolarTangent(epipoX, epipoY, theta, xShift, yShift, zShift);
  // A quarter turn of the tangent, so it keeps the unit length, and a zero tangent gives a zero
  // orthogonal.
  orthoX = -epipoY;
  orthoY = epipoX;
}

void ZVWarpDisplacement::getDisplacement(float value, float valueOrtho, int x, float& wx, float& wy, int width,
                                         int height, double xShift, double yShift, double zShift) {
  const float ratio = static_cast<float>(x) / static_cast<float>(width);
  // One full turn over the width: column 256 of 1024 lies at a quarter turn, where the projected
  // offset comes from yShift almost alone.
  const double theta = 2.0 * std::numbers::pi * static_cast<double>(ratio);
  double ex, ey, ox, oy;
  epipolarTangentAndOrthogonal(ex, ey, ox, oy, theta, xShift, yShift, zShift);
  wx = static_cast<float>((value * ex + valueOrtho * ox) / static_cast<double>(width));
  wy = static_cast<float>(-(value * ey + valueOrtho * oy) / static_cast<double>(height));
}

float ZVWarpDisplacement::computeSumHalfSizeFactor() { return static_cast<float>(1.0 / (2.0 * std::numbers::sqrt2)); }

float ZVWarpDisplacement::computeSumHalfSizeUnrounded(int y, int height, float sumHalfSizeFactor, float aspectRatio) {
  // Integer halving drops the half row of an odd height, unlike computeSumHalfSizeWithY: for
  // height 5 and y = 0 this counts 2 rows, the other 2.5.
  const float rows = static_cast<float>(height / 2 - y);
  return static_cast<float>(static_cast<double>(sumHalfSizeFactor) *
                            (static_cast<double>(rows) * static_cast<double>(aspectRatio) + 0.5));
}

// Rounding up makes this a bound on the unrounded half size, which the padding of the smoothing
// relies on. For height 512, row 192 and aspect 2 it is 0.35355 · (64 · 2 + 0.5) ≈ 45.43, so 46.
int32_t ZVWarpDisplacement::computeSumHalfSize(int y, int height, float sumHalfSizeFactor, float aspectRatio) {
  return static_cast<int32_t>(std::ceil(computeSumHalfSizeUnrounded(y, height, sumHalfSizeFactor, aspectRatio)));
}

double ZVWarpDisplacement::computeSumHalfSizeWithY(double y, double height, double sumHalfSizeFactor,
                                                   double aspectRatio) {
  return sumHalfSizeFactor * ((height / 2.0 - y) * aspectRatio + 0.5);
}

// The row has to lie above height / 2, where the divisor reaches 0. For height 512 and row 192 the
// result is 1/64.
float ZVWarpDisplacement::computeZeroFadingFactorInverse(int y, int height) {
  return 1.0f / static_cast<float>(height / 2 - y);
}

namespace {

// P[i] of a padded prefix-sum array: 0 before the start, the total past the end.
float prefixAt(std::span<const float> sums, long i) {
  if (sums.empty() || i < 0) return 0.0f;
  // Clamping to the total makes values past the end read as 0, since valAtPoint then subtracts the
  // total from itself.
  if (i >= static_cast<long>(sums.size())) return sums.back();
  return sums[static_cast<size_t>(i)];
}

}  // namespace

float ZVWarpDisplacement::sumOnInterval(std::span<const float> sums, int ix0, int ix1) {
  // Both ends are included, hence the entry before ix0: for 2 to 4 this is P[4] − P[1] = v2 + v3 +
  // v4.
  return prefixAt(sums, ix1) - prefixAt(sums, static_cast<long>(ix0) - 1);
}

float ZVWarpDisplacement::valAtPoint(std::span<const float> sums, int ix) {
  return prefixAt(sums, ix) - prefixAt(sums, static_cast<long>(ix) - 1);
}

float ZVWarpDisplacement::sumOnIntervalInterpolated(std::span<const float> sums, float x0, float x1) {
  // The cast truncates towards zero, so a negative start is moved one cell down. A whole negative
  // start lands one cell too low, but that cell then gets weight 0. The end is only truncated and
  // so must not be negative.
  const int i0 = static_cast<int>(x0) - (x0 < 0.0f ? 1 : 0);
  const int i1 = static_cast<int>(x1);
  const float v0 = valAtPoint(sums, i0);
  const float v1 = valAtPoint(sums, i1);
  const float f0 = static_cast<float>(i0);
  const float f1 = static_cast<float>(i1);
  if (i0 == i1) return v1 * (x1 - f0) - v0 * (x0 - f0);
  if (i1 == i0 + 1) return v1 * (x1 - f1) + v0 * (f0 + 1.0f - x0);
  // Whole cells between the ends plus the covered part of each end cell: from 1.5 to 4.25 this is
  // v2 + v3 + 0.25 · v4 + 0.5 · v1.
  return sumOnInterval(sums, i0 + 1, i1 - 1) + v1 * (x1 - f1) + v0 * (f0 + 1.0f - x0);
}

// The interval needs a length above 0, as equal ends divide 0 by 0.
float ZVWarpDisplacement::averageOnIntervalInterpolated(std::span<const float> sums, float x0, float x1) {
  return sumOnIntervalInterpolated(sums, x0, x1) / (x1 - x0);
}

bool ZVWarpDisplacement::processShortestPath(std::span<const int32_t> seam, const LensShift& shift,
                                             Uniforms& uniforms) {
  // The loop indexes the seam and the fixed arrays of the uniforms with the same counter, so the
  // length is checked before anything is written.
  if (seam.size() != static_cast<size_t>(kCostMapWidth)) return false;
  constexpr int width = kCostMapWidth;
  constexpr int halfWidth = width / 2;
  float sumX = 0.0f, sumY = 0.0f;
  for (int i = 0; i < width; ++i) {
    const float displacement = yDisp_to_fDisp(seam[static_cast<size_t>(i)], kOverlapResolution, kCostMapHeight,
                                              kCloseDepthLimit, kFarDepthLimit);
    float wx, wy;
    getDisplacement(displacement, 0.0f, i, wx, wy, width, halfWidth, shift.x, shift.y, shift.z);
    uniforms.pairs[i][0] = wx;
    uniforms.pairs[i][1] = wy;
    sumX += wx;
    sumY += wy;
    uniforms.horizontalSums[i] = sumX;
    uniforms.verticalSums[i] = sumY;
  }
  const float aspect = static_cast<float>(static_cast<double>(width) / static_cast<double>(halfWidth));
  const float factor = computeSumHalfSizeFactor();
  // The fading starts at three eighths of the height, row 192 of 512, which leaves 64 rows up to
  // the middle. integralImageDisplacementMap uses the same fraction.
  const int zeroFadingRow = (3 * halfWidth) / 8;
  uniforms.halfWidth = halfWidth;
  uniforms.aspectRatio = aspect;
  uniforms.sumHalfSizeFactor = factor;
  uniforms.zeroFadingRow = zeroFadingRow;
  uniforms.sumHalfSize = computeSumHalfSize(zeroFadingRow, halfWidth, factor, aspect);
  uniforms.totalHorizontal = uniforms.horizontalSums[width - 1] - uniforms.horizontalSums[0];
  uniforms.totalVertical = uniforms.verticalSums[width - 1] - uniforms.verticalSums[0];
  uniforms.zeroFadingFactorInverse = computeZeroFadingFactorInverse(zeroFadingRow, halfWidth);
  return true;
}

// The disparities are already in texels, so the row conversion of processShortestPath is skipped.
std::vector<float> ZVWarpDisplacement::displacementPairs(std::span<const float> disparities, const LensShift& shift) {
  const int width = static_cast<int>(disparities.size());
  std::vector<float> pairs(2 * disparities.size());
  for (int i = 0; i < width; ++i)
    getDisplacement(disparities[static_cast<size_t>(i)], 0.0f, i, pairs[2 * static_cast<size_t>(i)],
                    pairs[2 * static_cast<size_t>(i) + 1], width, width / 2, shift.x, shift.y, shift.z);
  return pairs;
}

std::vector<float> ZVWarpDisplacement::integralImageDisplacementMap(std::span<const float> pairs, int width,
                                                                    int height) {
  const int e = (3 * height) / 8;
  if (width <= 0 || height <= 0 || height - 2 * e <= 0 || pairs.size() != 2 * static_cast<size_t>(width)) return {};
  const auto w = static_cast<size_t>(width);
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float factor = computeSumHalfSizeFactor();
  // One column more than the widest window on each side: at x = 0 a window reaches one column
  // past −S.
  const int pad = computeSumHalfSize(e, height, factor, aspect) + 1;
  // The ring's prefix sums continued periodically, so windows at either end read the other end's
  // columns: P(qW + r) = q·total + P(r).
  std::array<std::vector<float>, 2> sums;
  for (size_t channel = 0; channel < 2; ++channel) {
    std::vector<float> ring(w);
    float running = 0.0f;
    for (size_t i = 0; i < w; ++i) ring[i] = running += pairs[2 * i + channel];
    std::vector<float>& padded = sums[channel];
    padded.resize(w + 2 * static_cast<size_t>(pad));
    for (int k = -pad; k < width + pad; ++k) {
      // Division rounded down, so that the remainder stays inside the ring: k = −1 at width 1024
      // gives q = −1 and column 1023, where plain division would give q = 0 and a negative index.
      const int q = k >= 0 ? k / width : -((-k + width - 1) / width);
      padded[static_cast<size_t>(k + pad)] = static_cast<float>(q) * running + ring[static_cast<size_t>(k - q * width)];
    }
  }

  const int rows = height - 2 * e;
  // Field rows count from e: for height 512 there are 128 rows and the middle one is 64.
  const int middle = height / 2 - e;
  std::vector<float> field(static_cast<size_t>(rows) * w * 2, 0.0f);
  const auto row = [&](int r) { return field.data() + static_cast<size_t>(r) * w * 2; };
  std::copy(pairs.begin(), pairs.end(), row(middle));
  const float fadeStep = computeZeroFadingFactorInverse(e, height);
  const auto shifted = static_cast<float>(pad);
  for (int y = e; y < height / 2; ++y) {
    const float s = computeSumHalfSizeUnrounded(y, height, factor, aspect);
    // The weights 0.5, 0.45 and 0.05 add up to 1, so a constant ring keeps its value apart from
    // the fade.
    const double wide = 3.0 * static_cast<double>(s) / 5.0, narrow = static_cast<double>(s) / 5.0;
    const float fade = static_cast<float>(y - e) * fadeStep;
    float* out = row(y - e);
    for (int x = 0; x < width; ++x) {
      // Moves the column into the padded array. With s ≈ 45.43 and pad = 47 the window of column 0
      // starts at 1.57, and valAtPoint still finds the entry before cell 1.
      const float fx = static_cast<float>(x) + shifted;
      for (size_t channel = 0; channel < 2; ++channel) {
        const std::span<const float> p = sums[channel];
        const double v = 0.5 * averageOnIntervalInterpolated(p, fx - s, fx + s) +
                         0.45 * averageOnIntervalInterpolated(p, static_cast<float>(fx - wide), static_cast<float>(fx + wide)) +
                         0.05 * averageOnIntervalInterpolated(p, static_cast<float>(fx - narrow), static_cast<float>(fx + narrow));
        out[2 * static_cast<size_t>(x) + channel] = static_cast<float>(fade * v);
      }
    }
  }
  // Runs after the upper rows are filled, since it copies them. Row 0 has no mirror here; its fade
  // is 0, and for an odd height the last row keeps its initial zeros to match.
  for (int k = 1; k < middle; ++k) std::copy_n(row(middle - k), w * 2, row(middle + k));
  return field;
}
