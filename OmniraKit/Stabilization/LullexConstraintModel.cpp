/*
 * Builds a table of planes that bound how far the view may turn, one plane per cell of a cube map
 * over rotation-vector directions. The bounds are either measured, by turning the crop's rays
 * through a lens projection until one leaves the image, or taken from fixed limits per axis. Both
 * builders walk the same cells and store each plane through qzModifyModel, then set centerOffset.
 * For a rotation vector p, normal · p + offset is zero on a cell's plane, and at the origin it is
 * the offset itself.
 */
#include "OmniraKit/Stabilization/LullexConstraintModel.h"

#include <cmath>

namespace {

constexpr float kDegree = 0.017453292f;

struct Vec3d {
  double x, y, z;
};

Vec3d apply(const XyzFlipMatrix& m, double s, double t, double u) {
  return {m[0][0] * s + m[0][1] * t + m[0][2] * u, m[1][0] * s + m[1][1] * t + m[1][2] * u,
          m[2][0] * s + m[2][1] * t + m[2][2] * u};
}

// Calls visit(flip, s, t, centre) once for each of the 216 cells: 12 × 12 cells per face, kept
// where the centre lies in the folded quadrant x ≥ 0, y ≥ 0.
template <typename Visit>
void sweepCells(Visit&& visit) {
  // The four faces are +z, −z, +y and +x. The z faces keep 6 × 6 cells each and the other two 6 ×
  // 12, which makes 36 + 36 + 72 + 72 = 216.
  for (const XyzFlipMatrix& flip : XYZ_FLIP) {
    for (int j = 0; j < 12; ++j) {
      for (int k = 0; k < 12; ++k) {
        // Cell centres run from −11/12 to 11/12 in steps of 1/6. The nearest to zero are ±1/12, so
        // no centre has a zero component.
        const float s = (static_cast<float>(j) + 0.5f) / 12.0f * 2.0f - 1.0f;
        const float t = (static_cast<float>(k) + 0.5f) / 12.0f * 2.0f - 1.0f;
        const Vec3d centre = apply(flip, s, t, 1.0);
        if (centre.x >= 0.0 && centre.y >= 0.0) visit(flip, s, t, centre);
      }
    }
  }
}

qzvec toFloat(Vec3d v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

// p turned by the inverse of q: the vector part of conj(q) ⊗ (0, p) ⊗ q over |q|².
qzvec rotateByInverse(qzquat q, qzvec p) {
  // Dividing by |q|² below keeps the length of p even when q is not exactly a unit quaternion.
  const qzquat turned = conjugate(q) * qzquat{0.0f, p.x, p.y, p.z} * q;
  const float n = dot(q, q);
  return {turned.x / n, turned.y / n, turned.z / n};
}

// Horner's scheme with the highest power first and no constant term, so t = 0 gives 0.
// Coefficients {2, 3} at t = 2 give (2 · 2 + 3) · 2 = 14, that is 2t² + 3t.
float evaluatePolynomial(const float* coefficients, uint32_t count, float t) {
  if (coefficients == nullptr || count == 0) return 0.0f;
  float value = coefficients[0] * t;
  for (uint32_t i = 1; i < count; ++i) value = (value + coefficients[i]) * t;
  return value;
}

}  // namespace

// Each matrix takes (s, t, 1) on a face to x, y and z. The −x and −y faces are absent because only
// the quadrant x ≥ 0, y ≥ 0 is swept.
constexpr XyzFlipMatrix XYZ_FLIP[4] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
};

// The direction only selects the cell and need not have unit length. A direction that maps to no
// cell leaves the model as it was.
void qzModifyModel(LullexConstraintModel* model, qzvec direction, qzvec normal, float offset) {
  const int cell = mapOnCubeSymm(direction);
  if (cell < 0) return;
  model->planes[cell].normal = normal;
  model->planes[cell].offset = offset;
}

// Turns a pixel into a unit ray: the polynomial maps the scaled distance from the centre to an
// angle from the z axis. The centre pixel itself has no direction to scale, so f becomes 0 and the
// ray is (0, 0, 1).
void lullexForwardProjection(float px, float py, float* x, float* y, float* z, const void* lens) {
  const auto* model = static_cast<const LullexLensModel*>(lens);
  const float ux = px - model->centerX;
  const float uy = py - model->centerY;
  const float r = std::sqrt(ux * ux + uy * uy);
  const float theta = evaluatePolynomial(model->forwardCoefficients, model->forwardCount, r / model->radiusScale);
  const float f = r > 0.0f ? std::sin(theta) / r : 0.0f;
  *x = ux * f;
  *y = uy * f;
  *z = std::cos(theta);
}

void lullexBackwardProjection(float x, float y, float z, float* px, float* py, const void* lens) {
  const auto* model = static_cast<const LullexLensModel*>(lens);
  const float rho = std::sqrt(x * x + y * y);
  // Using atan2 lets the ray have any length and keeps angles beyond 90 degrees apart, where z is
  // negative.
  const float theta = std::atan2(rho, z);
  const float r = evaluatePolynomial(model->backwardCoefficients, model->backwardCount, theta);
  const float g = rho > 0.0f ? r / rho * model->radiusScale : 0.0f;
  *px = x * g + model->centerX;
  *py = y * g + model->centerY;
}

// Cofactors divided by the determinant; c01 is kept without its sign, which is applied where it is
// used.
LinearAlgebra::Matrix<double, 3, 3> inv3x3(LinearAlgebra::Matrix<double, 3, 3> m) {
  const double c00 = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
  const double c01 = m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0);
  const double c02 = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
  const double determinant = m(0, 0) * c00 - m(0, 1) * c01 + m(0, 2) * c02;
  // A determinant that is zero as a float makes this infinite, and the results are then not
  // finite. lullexBuildConstraintModelEx relies on that to notice that no plane fits.
  const double reciprocal = static_cast<double>(1.0f / static_cast<float>(determinant));
  LinearAlgebra::Matrix<double, 3, 3> inverse;
  inverse(0, 0) = c00 * reciprocal;
  inverse(0, 1) = (m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2)) * reciprocal;
  inverse(0, 2) = (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1)) * reciprocal;
  inverse(1, 0) = -c01 * reciprocal;
  inverse(1, 1) = (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) * reciprocal;
  inverse(1, 2) = (m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2)) * reciprocal;
  inverse(2, 0) = c02 * reciprocal;
  inverse(2, 1) = (m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1)) * reciprocal;
  inverse(2, 2) = (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)) * reciprocal;
  return inverse;
}

void lullexBuildConstraintModelEx(LullexConstraintModel* model, LullexForwardProjectionFunction forward,
                                  LullexBackwardProjectionFunction backward, const void* lens, float imageWidth,
                                  float imageHeight, float cropWidth, float cropHeight) {
  // The crop's corners and edge midpoints as rays of the recorded view.
  const float x0 = (imageWidth - cropWidth) * 0.5f;
  const float y0 = (imageHeight - cropHeight) * 0.5f;
  // Pixel centres are whole numbers, hence the − 1. An image width of 1920 and a crop width of
  // 1600 give x0 = 160, x1 = 1759 and xm = 959.5, the middle of 0 … 1919.
  const float x1 = x0 + cropWidth - 1.0f;
  const float y1 = y0 + cropHeight - 1.0f;
  const float xm = x0 + (cropWidth - 1.0f) * 0.5f;
  const float ym = y0 + (cropHeight - 1.0f) * 0.5f;
  const float cropPixels[8][2] = {{x0, y0}, {x1, y1}, {x1, y0}, {x0, y1}, {xm, y0}, {xm, y1}, {x0, ym}, {x1, ym}};
  qzvec rays[8];
  for (int i = 0; i < 8; ++i) forward(cropPixels[i][0], cropPixels[i][1], &rays[i].x, &rays[i].y, &rays[i].z, lens);
  const float maxX = imageWidth - 1.0f;
  const float maxY = imageHeight - 1.0f;

  // Does turning the view by q keep every crop ray inside the image?
  auto admissible = [&](qzquat q) {
    for (const qzvec& ray : rays) {
      const qzvec turned = rotateByInverse(q, ray);
      float px = 0.0f, py = 0.0f;
      backward(turned.x, turned.y, turned.z, &px, &py, lens);
      // Negated so that a NaN pixel counts as outside.
      if (!(px >= 0.0f && px <= maxX && py >= 0.0f && py <= maxY)) return false;
    }
    return true;
  };

  float offsets[16][2];
  for (int b = 0; b < 4; ++b) {
    for (int a = 0; a < 4; ++a) {
      // A 4 × 4 grid from −1/24 to 1/24 around the centre. A cell reaches 1/12 to each side, so
      // the samples cover its middle half.
      offsets[a + 4 * b][0] = static_cast<float>(a) / 36.0f - 1.0f / 24.0f;
      offsets[a + 4 * b][1] = static_cast<float>(b) / 36.0f - 1.0f / 24.0f;
    }
  }

  // Minus the upper end of the bisection, 60 degrees in radians. No boundary point lies farther
  // out, so an offset can only match or raise this value.
  float centreValue = -1.0471976f;
  sweepCells([&](const XyzFlipMatrix& flip, float s, float t, Vec3d centre) {
    // The boundary point along 16 directions around the cell centre, by bisection on the angle.
    qzvec boundary[16];
    for (int g = 0; g < 16; ++g) {
      Vec3d u = apply(flip, static_cast<double>(s) + offsets[g][0], static_cast<double>(t) + offsets[g][1], 1.0);
      const double length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
      u = {u.x / length, u.y / length, u.z / length};
      double lo = 0.0, hi = 1.0471975803375244;
      // A direction along which not even the smallest turn keeps the crop inside admits nothing:
      // its boundary point is the origin, which puts the cell's plane through the origin.
      boundary[g] = {0.0f, 0.0f, 0.0f};
      // Halving 60 degrees twenty times leaves an interval of about one millionth of a radian.
      // This assumes that once a turn along u fails, larger ones fail too. The stored point is the
      // largest turn that passed, so it errs towards the origin.
      for (int iteration = 0; iteration < 20; ++iteration) {
        const double J = (lo + hi) * 0.5;
        const qzvec rho = toFloat({J * u.x, J * u.y, J * u.z});
        if (admissible(rotationExp(rho))) {
          lo = J;
          boundary[g] = rho;
        } else {
          hi = J;
        }
      }
    }

    // Least-squares plane through the boundary points, normal pointing away from the origin.
    LinearAlgebra::Matrix<double, 16, 3> X;
    for (int g = 0; g < 16; ++g) {
      X(0, g) = boundary[g].x;
      X(1, g) = boundary[g].y;
      X(2, g) = boundary[g].z;
    }
    // The normal equations for w · p = −1 over all sixteen points; the negation supplies the minus
    // sign. Only the direction of w is used, so the scale of the inverse drops out when w is
    // normalised.
    LinearAlgebra::Matrix<double, 3, 3> negatedInverse = inv3x3(X.multiplyByTransposed(X));
    for (double& v : negatedInverse.values) v = -v;
    const LinearAlgebra::Matrix<double, 16, 3> Y = negatedInverse * X;
    double w[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i) {
      for (int g = 0; g < 16; ++g) w[i] += Y(i, g);
    }
    const double wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    Vec3d n = {w[0] / wl, w[1] / wl, w[2] / wl};
    if (!(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z))) {
      // No plane fits (every boundary point at the origin, or all on one line through it): bound
      // the cell by the plane through the origin across its centre direction.
      const double cl = std::sqrt(centre.x * centre.x + centre.y * centre.y + centre.z * centre.z);
      n = {centre.x / cl, centre.y / cl, centre.z / cl};
    }
    // The fit points towards the origin, so the sign is settled against one of the measured
    // points.
    if (n.x * boundary[8].x + n.y * boundary[8].y + n.z * boundary[8].z < 0.0) n = {-n.x, -n.y, -n.z};

    // Move the plane to the innermost boundary point so that every measured point is admitted.
    const qzvec normal = toFloat(n);
    // The offset ends as minus the smallest distance along the normal: boundary points at 0.12,
    // 0.10 and 0.11 give −0.10.
    float offset = -dot(normal, boundary[0]);
    for (int g = 1; g < 16; ++g) {
      const float v = -dot(normal, boundary[g]);
      if (v > offset) offset = v;
    }
    qzModifyModel(model, toFloat(centre), normal, offset);
    if (offset > centreValue) centreValue = offset;
  });
  // The largest offset belongs to the plane nearest the origin, so this is the tightest bound seen
  // from no rotation at all.
  model->centerOffset = centreValue;
}

void lullexBuildConstraintModel(LullexConstraintModel* model, LullexForwardPolynomial forward,
                                LullexBackwardPolynomial backward, float imageWidth, float imageHeight, float cropWidth,
                                float cropHeight) {
  // The lens lives only for this call and the model keeps just planes and offsets, so the
  // coefficient arrays may be released afterwards. A crop pixel returns to itself at zero turn
  // only if the backward polynomial undoes the forward one.
  const LullexLensModel lens = {forward.coefficients,  forward.count,
                                forward.radiusScale,   backward.coefficients,
                                backward.count,        (imageWidth - 1.0f) * 0.5f,
                                (imageHeight - 1.0f) * 0.5f};
  lullexBuildConstraintModelEx(model, lullexForwardProjection, lullexBackwardProjection, &lens, imageWidth,
                               imageHeight, cropWidth, cropHeight);
}

// The limits are in degrees, ordered Y, X, Z, and their signs are ignored.
void lullexBuildBoxConstraintModel(LullexConstraintModel* model, float limitY, float limitX, float limitZ) {
  const float A = std::fabs(limitY) * kDegree;
  const float B = std::fabs(limitX) * kDegree;
  const float C = std::fabs(limitZ) * kDegree;
  sweepCells([&](const XyzFlipMatrix&, float, float, Vec3d centre) {
    const qzvec c = toFloat(centre);
    const float length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    const float rx = std::fabs(c.x) / B;
    const float ry = std::fabs(c.y) / A;
    const float rz = std::fabs(c.z) / C;
    qzvec normal;
    float along, limit;
    // The largest ratio marks the box face that a ray along the cell centre meets first. With
    // limits of 10 degrees for X and 5 for Y, a centre of (1, 0.75, 0.25) compares 1 / 10 with
    // 0.75 / 5, so Y wins over X. On a tie X comes first, then Y.
    if (rx >= ry && rx >= rz) {
      along = c.x;
      limit = B;
      normal = {along > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f};
    } else if (rx > ry || rz > ry) {
      along = c.z;
      limit = C;
      normal = {0.0f, 0.0f, along > 0.0f ? 1.0f : -1.0f};
    } else {
      along = c.y;
      limit = A;
      normal = {0.0f, along > 0.0f ? 1.0f : -1.0f, 0.0f};
    }
    // The box face's distance along the cell centre, laid on a plane perpendicular to the axis.
    qzModifyModel(model, c, normal, -limit * length / std::fabs(along));
  });
  // The nearest face sets the value at the origin: limits of 5, 10 and 3 degrees give −3 degrees,
  // about −0.052 radians.
  const float smallest = A < B ? A : B;
  model->centerOffset = -(smallest < C ? smallest : C);
}
