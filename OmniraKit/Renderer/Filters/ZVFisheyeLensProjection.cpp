/*
 * Turns a direction on the sphere into a pixel position in one fisheye image. The constructor
 * prepares the world-to-lens rotation once; projecting then finds the angle from the axis, its
 * radius by the lens polynomial, and a position in normalised image units that is scaled to the
 * lens's region.
 */
#include "OmniraKit/Renderer/Filters/ZVFisheyeLensProjection.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
  return m;
}

}  // namespace

ZVFisheyeLensProjection::ZVFisheyeLensProjection(const ZVFisheyeLensModel& lens) : lens_(lens) {
  constexpr double kDegree = std::numbers::pi / 180;
  const double x = lens.poseX * kDegree, y = lens.poseY * kDegree, z = lens.poseZ * kDegree;
  const Matrix3 rx = {{{1, 0, 0}, {0, std::cos(x), -std::sin(x)}, {0, std::sin(x), std::cos(x)}}};
  const Matrix3 ry = {{{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}}};
  const Matrix3 rz = {{{std::cos(z), -std::sin(z), 0}, {std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
  // The rightmost factor acts first, so the lens is turned about x, then y, then z; another order
  // gives another pose.
  const Matrix3 pose = multiply(rz, multiply(ry, rx));
  // A rotation's inverse is its transpose. Row 2 of the result is the lens axis in world
  // coordinates, which axisCosine relies on.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) toLens_[r][c] = pose[c][r];
}

bool ZVFisheyeLensProjection::projectInLensFrame(const std::array<double, 3>& l, double& sx, double& sy) const {
  const double lx = l[0], ly = l[1], lz = l[2];
  const double rho = std::hypot(lx, ly);
  // Straight behind the lens has no bearing, so no point of the image.
  if (rho == 0 && lz < 0) return false;
  // atan2 covers 0 to π, so directions more than 90° off the axis still get a proper angle.
  const double theta = std::atan2(rho, lz);
  const double r = radiusAt(theta);
  // On the axis the bearing is set to zero, which lands on the lens centre without dividing by
  // zero.
  const double bx = rho > 0 ? lx / rho : 0, by = rho > 0 ? -ly / rho : 0;
  const double u = lens_.originU + lens_.kx * r * bx;
  const double v = lens_.originV + lens_.ky * r * by;
  // Written as a negated test so that a NaN from a bad calibration is also refused.
  if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) return false;
  // u counts within the region: 0.25 of a region 2000 wide starting at column 1000 gives 1500.
  sx = static_cast<double>(lens_.regionX) + u * static_cast<double>(lens_.regionWidth);
  sy = v * static_cast<double>(lens_.regionHeight);
  return true;
}

std::optional<ZVFisheyeLensProjection> ZVFisheyeLensProjection::ofRecord(std::span<const uint8_t> record,
                                                                         uint32_t width, uint32_t height) {
  if (width < 2 || height < 2) return std::nullopt;
  if (record.size() == sizeof(LensCalibrationV2)) {
    // Copied out because the bytes may not be aligned for the record type; the length alone tells
    // the versions apart.
    LensCalibrationV2 v2;
    std::memcpy(&v2, record.data(), sizeof v2);
    return ZVFisheyeLensProjection(ZVFisheyeLensModel::fromV2(v2, 0, 0, width, height));
  }
  if (record.size() == sizeof(LensCalibrationV1)) {
    LensCalibrationV1 v1;
    std::memcpy(&v1, record.data(), sizeof v1);
    return ZVFisheyeLensProjection(ZVFisheyeLensModel::fromV1(v1, 0, width, height));
  }
  return std::nullopt;
}
