#pragma once
// Where a direction of the sphere falls in one fisheye lens's image, for a lens model (see
// ZVFisheyeLensModel): the direction is turned into the lens's frame by the transpose of its pose
// Rz·Ry·Rx, θ is its angle from the lens axis, r(θ) the lens polynomial, laid off from the lens
// centre along the direction's bearing with image y pointing down. The turn is worked out once
// per lens. Immutable; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "OmniraKit/Renderer/Filters/ZVFisheyeStitchMap.h"

class ZVFisheyeLensProjection {
 public:
  explicit ZVFisheyeLensProjection(const ZVFisheyeLensModel& lens);
  // The lens of a calibration buffer's record over a whole image of width × height: 68 bytes a
  // version 2 record, 104 bytes a version 1 record; none for another length or an image smaller
  // than 2 × 2.
  static std::optional<ZVFisheyeLensProjection> ofRecord(std::span<const uint8_t> record, uint32_t width,
                                                         uint32_t height);

  // r(θ), in the units kx and ky turn into the normalised image.
  double radiusAt(double theta) const {
    double r = 0, power = theta;
    for (double c : lens_.radius) {
      r += c * power;
      power *= theta;
    }
    return r;
  }

  const ZVFisheyeLensModel& lens() const { return lens_; }
  // The cosine of the angle between the direction (unit length) and the lens axis.
  double axisCosine(const std::array<double, 3>& d) const {
    return toLens_[2][0] * d[0] + toLens_[2][1] * d[1] + toLens_[2][2] * d[2];
  }
  // The source pixel position (pixel centres at .5) of a direction, or false when it leaves the
  // lens's region.
  bool project(const std::array<double, 3>& d, double& sx, double& sy) const {
    return projectInLensFrame(toLensFrame(d), sx, sy);
  }
  // The direction in the lens's own frame: the axis is +z, image x along +x, image y along −y.
  std::array<double, 3> toLensFrame(const std::array<double, 3>& d) const {
    const auto& m = toLens_;
    return {m[0][0] * d[0] + m[0][1] * d[1] + m[0][2] * d[2], m[1][0] * d[0] + m[1][1] * d[1] + m[1][2] * d[2],
            m[2][0] * d[0] + m[2][1] * d[1] + m[2][2] * d[2]};
  }
  // project() for a direction already in the lens's frame.
  bool projectInLensFrame(const std::array<double, 3>& lensDirection, double& sx, double& sy) const;

 private:
  ZVFisheyeLensModel lens_;
  std::array<std::array<double, 3>, 3> toLens_{};
};
