#pragma once
// The warp seam's displacement maths: a seam row as a displacement in texels, the epipolar
// direction of the two lenses round the seam ring, the per-column displacement pairs with their
// prefix sums, and the header the displacement kernel reads. The uniforms' layout is the kernel's
// and fixed. Class operations only; any thread.

#include <cstdint>
#include <span>
#include <vector>

class ZVWarpDisplacement {
 public:
  // The cost map the seams come from, and the seam rows.
  static constexpr int kCostMapWidth = 1024;
  static constexpr int kCostMapHeight = 148;
  static constexpr int kOverlapResolution = 1024;
  static constexpr float kCloseDepthLimit = 0.04f;
  static constexpr float kFarDepthLimit = 0.01f;
  // The row whose displacement is nearest to none (about −0.14 texels): the seam used when a
  // warp file holds no frame.
  static constexpr int32_t kNeutralSeamRow = 118;

  // The buffer the displacement kernel reads, 16416 bytes.
  struct Uniforms {
    int32_t halfWidth;
    float aspectRatio;
    float sumHalfSizeFactor;
    int32_t zeroFadingRow;
    int32_t sumHalfSize;
    float totalHorizontal;
    float totalVertical;
    float zeroFadingFactorInverse;
    float pairs[kCostMapWidth][2];
    float horizontalSums[kCostMapWidth];
    float verticalSums[kCostMapWidth];
  };

  // The lens offset between the two lenses, in millimetres. All zero for an unknown calibration.
  struct LensShift {
    float x = 0, y = 0, z = 0;
  };

  // The displacement in texels of seam row y: −close·resolution at row 0, rising linearly to
  // (far − close)·resolution at row costMapHeight, through 0 near row 118.4 (single precision).
  static float yDisp_to_fDisp(int32_t y, int overlapResolution, int costMapHeight, float closeDepthLimit,
                              float farDepthLimit);

  // The epipolar tangent at angle theta round the ring, of unit length and pointing against the
  // lens offset's projection; (0, 0) when the offset has no length there (no baseline, so no
  // parallax to correct).
  static void epipolarTangent(double& epipoX, double& epipoY, double theta, double xShift, double yShift,
                              double zShift);
  // The tangent and its orthogonal (−e.y, e.x).
  static void epipolarTangentAndOrthogonal(double& epipoX, double& epipoY, double& orthoX, double& orthoY,
                                           double theta, double xShift, double yShift, double zShift);
  // The displacement pair of column x of `width` for a displacement `value` along the tangent and
  // `valueOrtho` across it: wx over the width, wy (flipped) over the height.
  static void getDisplacement(float value, float valueOrtho, int x, float& wx, float& wy, int width, int height,
                              double xShift, double yShift, double zShift);

  // 1 / (2·√2) in single precision.
  static float computeSumHalfSizeFactor();
  // The window half size at row y of a field `height` rows high: the ceiling of the
  // single-precision factor × ((height/2 − y)·aspect + 0.5).
  static int32_t computeSumHalfSize(int y, int height, float sumHalfSizeFactor, float aspectRatio);
  // The same before the ceiling: the window half size the smoothing uses.
  static float computeSumHalfSizeUnrounded(int y, int height, float sumHalfSizeFactor, float aspectRatio);
  // The same in double precision throughout, unrounded.
  static double computeSumHalfSizeWithY(double y, double height, double sumHalfSizeFactor, double aspectRatio);
  // 1 / (height/2 − y), the inverse of the number of fading rows.
  static float computeZeroFadingFactorInverse(int y, int height);

  // Prefix sums P (P[i] = v0 + … + vi, value vk covering [k, k + 1)); an index before the first
  // entry reads 0 and one past the last reads the total, as a padded array would.
  static float sumOnInterval(std::span<const float> sums, int ix0, int ix1);
  static float valAtPoint(std::span<const float> sums, int ix);
  // The integral of the step function over [x0, x1], and its mean.
  static float sumOnIntervalInterpolated(std::span<const float> sums, float x0, float x1);
  static float averageOnIntervalInterpolated(std::span<const float> sums, float x0, float x1);

  // Fills the whole of `uniforms` from one seam of kCostMapWidth rows and the lens offset.
  // False, leaving it untouched, for a seam of another length.
  static bool processShortestPath(std::span<const int32_t> seam, const LensShift& shift, Uniforms& uniforms);

  // The displacement pairs (wx, wy interleaved) of one disparity per column along the tangent, on
  // a field as wide as the ring and half as high.
  static std::vector<float> displacementPairs(std::span<const float> disparities, const LensShift& shift);
  // The smoothed field of those pairs, computed on the CPU: rows e … height − e − 1 (e = 3·height/8)
  // of `width` pairs each. The middle row holds the pairs; above it each row is three window means
  // round the ring (half widths s, 3s/5 and s/5, s shrinking towards the middle) faded in from 0 at
  // row e; below it the rows mirror those above. Empty for pairs of another count or a field
  // without rows.
  static std::vector<float> integralImageDisplacementMap(std::span<const float> pairs, int width, int height);
};

static_assert(sizeof(ZVWarpDisplacement::Uniforms) == 16416, "the displacement kernel reads this layout");
