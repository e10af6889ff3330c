// The crop-constraint model: how far a smoothed view may turn away from the recorded one before
// the output crop leaves the image, as one bounding plane per cube cell of rotation directions.
// A model is built once by a builder and then only read; separate models may be built on separate
// threads, and a built model may be read from any number of threads.
#pragma once

#include <cmath>
#include <cstdint>

#include "OmniraKit/Stabilization/Matrix.h"
#include "OmniraKit/Stabilization/Rotation.h"

extern "C" {

// One bounding plane; normal is expressed for the folded quadrant x ≥ 0, y ≥ 0.
typedef struct LullexConstraintPlane {
  qzvec normal;
  float offset;
} LullexConstraintPlane;

// For a rotation vector ω whose cell holds (n, d) after unfolding, n·ω + d ≤ 0 is admissible.
typedef struct LullexConstraintModel {
  LullexConstraintPlane planes[216];
  float centerOffset;  // the constraint value of rotations in the centre zone
} LullexConstraintModel;

// The radial-polynomial lens behind the opaque pointer of the two projections.
typedef struct LullexLensModel {
  const float* forwardCoefficients;  // highest power first, no constant term
  uint32_t forwardCount;
  float radiusScale;  // pixel radius that normalises the polynomials
  const float* backwardCoefficients;
  uint32_t backwardCount;
  float centerX;
  float centerY;
} LullexLensModel;

// The lens polynomials as lullexBuildConstraintModel takes them.
typedef struct LullexForwardPolynomial {
  const float* coefficients;
  uint32_t count;
  float radiusScale;
} LullexForwardPolynomial;

typedef struct LullexBackwardPolynomial {
  const float* coefficients;
  uint32_t count;
} LullexBackwardPolynomial;

typedef void (*LullexForwardProjectionFunction)(float px, float py, float* x, float* y, float* z, const void* lens);
typedef void (*LullexBackwardProjectionFunction)(float x, float y, float z, float* px, float* py, const void* lens);

// Stores (normal, offset) unchanged in the cell of direction; nothing in the centre zone.
void qzModifyModel(LullexConstraintModel* model, qzvec direction, qzvec normal, float offset);

// Measures the admissible set of any lens for a centred crop and fits the 216 planes.
void lullexBuildConstraintModelEx(LullexConstraintModel* model, LullexForwardProjectionFunction forward,
                                  LullexBackwardProjectionFunction backward, const void* lens, float imageWidth,
                                  float imageHeight, float cropWidth, float cropHeight);

// The same for the built-in polynomial lens centred in the image.
void lullexBuildConstraintModel(LullexConstraintModel* model, LullexForwardPolynomial forward,
                                LullexBackwardPolynomial backward, float imageWidth, float imageHeight, float cropWidth,
                                float cropHeight);

// A model from three angle limits in degrees: about y (sideways), x (up and down), z (roll).
void lullexBuildBoxConstraintModel(LullexConstraintModel* model, float limitY, float limitX, float limitZ);

}  // extern "C"

// Pixel to unit ray, and ray to pixel, through a LullexLensModel.
void lullexForwardProjection(float px, float py, float* x, float* y, float* z, const void* lens);
void lullexBackwardProjection(float x, float y, float z, float* px, float* py, const void* lens);

// The inverse of a 3 × 3 matrix; a singular one gives non-finite entries.
LinearAlgebra::Matrix<double, 3, 3> inv3x3(LinearAlgebra::Matrix<double, 3, 3> m);

namespace constraint_detail {
// One face coordinate u of a direction whose largest folded component is m: its sixth, 0 … 5.
inline int cellCoordinate(float u, float inverseM) {
  const float v = u * inverseM * 6.0f;
  if (!(v >= 0.0f)) return 0;
  if (v >= 5.0f) return 5;
  return static_cast<int>(v);
}
}  // namespace constraint_detail

// The cube cell 0 … 215 of a direction, or −1 in the centre zone (every component below 1/60).
// Folding by sign first maps every direction into the quadrant x ≥ 0, y ≥ 0.
inline int mapOnCubeSymm(qzvec d) {
  using constraint_detail::cellCoordinate;
  float x = d.x, y = d.y, z = d.z;
  if (x < 0.0f && y < 0.0f) {
    x = -x;
    y = -y;
  } else if (x < 0.0f) {
    x = -x;
    z = -z;
  } else if (y < 0.0f) {
    y = -y;
    z = -z;
  }
  const float az = std::fabs(z);
  float m = x > y ? x : y;
  m = m > az ? m : az;
  if (!(m >= 0.016666668f)) return -1;  // also a direction with a NaN component
  const float inverseM = 1.0f / m;
  if (x == m) {
    if (z > 0.0f) return 6 * cellCoordinate(y, inverseM) + cellCoordinate(z, inverseM);
    return 36 + 6 * cellCoordinate(y, inverseM) + cellCoordinate(-z, inverseM);
  }
  if (y == m) {
    if (z > 0.0f) return 72 + 6 * cellCoordinate(x, inverseM) + cellCoordinate(z, inverseM);
    return 108 + 6 * cellCoordinate(x, inverseM) + cellCoordinate(-z, inverseM);
  }
  if (z == m) return 144 + 6 * cellCoordinate(x, inverseM) + cellCoordinate(y, inverseM);
  return 180 + 6 * cellCoordinate(x, inverseM) + cellCoordinate(y, inverseM);
}

// The stored normal of a cell turned back to the octant of direction: the sign pattern that
// folding applied to the direction in mapOnCubeSymm, applied to the normal.
inline qzvec unfoldNormal(qzvec normal, qzvec direction) {
  if (direction.x < 0.0f && direction.y < 0.0f) return {-normal.x, -normal.y, normal.z};
  if (direction.x < 0.0f) return {-normal.x, normal.y, -normal.z};
  if (direction.y < 0.0f) return {normal.x, -normal.y, -normal.z};
  return normal;
}

// The cube faces as seen from the +z face: entry M carries a +z face point (s, t, 1) onto the face
// that M·(s, t, 1) lies on. The builders sweep the cells through the first four entries.
using XyzFlipMatrix = double[3][3];
extern const XyzFlipMatrix XYZ_FLIP[4];
