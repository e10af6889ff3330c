#pragma once
// The seam warp as the shader functions apply it to a lens's directions: the displacement texture
// (RG32Float, 1024 columns round the lens's ring by rows up to the 90° circle, pairs of fractions
// of the warp band's width and height) moves a direction near the seam; each lens takes half of
// the displacement, the front lens backwards and the back lens forwards. Any thread.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "OmniraKit/Renderer/Filters/ZVFisheyeLensProjection.h"
#include "platform/gpu/Texture.h"

namespace zv_shaders {

// An RG32Float displacement texture with texels.
inline bool isWarpTexture(const platform::gpu::Texture* t) {
  return t && t->pixelFormat() == platform::gpu::PixelFormat::RG32Float && t->width() > 0 && t->height() > 0;
}

// Direction d (unit, world frame) moved by half of the seam displacement at its place on the ring
// of `lens`, the front or the back one.
inline std::array<double, 3> seamWarped(const ZVFisheyeLensProjection& lens, const platform::gpu::Texture& warp,
                                        bool front, const std::array<double, 3>& d) {
  constexpr double kTwoPi = 6.283185307179586;
  const std::array<double, 3> l = lens.toLensFrame(d);
  const double theta = std::atan2(std::hypot(l[0], l[1]), l[2]);
  const double rowAngle = kTwoPi / 1024.0;
  const double fromTop = (theta - kTwoPi / 4) / rowAngle + (warp.height() - 1);
  if (fromTop < 0) return d;
  double azimuth = std::atan2(-l[1], l[0]);
  if (azimuth < 0) azimuth += kTwoPi;
  // The back lens looks the other way: its ring runs mirrored.
  double u = azimuth / kTwoPi;
  if (!front) u = std::fmod(1.5 - u, 1.0);
  const auto column = std::min(static_cast<uint32_t>(u * warp.width()), warp.width() - 1);
  const auto row = std::min(static_cast<uint32_t>(fromTop), warp.height() - 1);
  const float* pair = reinterpret_cast<const float*>(warp.row(row)) + 2 * size_t{column};
  const double sign = front ? -0.5 : 0.5;
  const double az = azimuth + sign * pair[0] * kTwoPi * (front ? 1 : -1);
  const double th = theta + sign * pair[1] * kTwoPi / 14.0;
  const std::array<double, 3> moved = {std::sin(th) * std::cos(az), -std::sin(th) * std::sin(az), std::cos(th)};
  // Back into the world frame: the lens frame's rows are the world axes' images.
  const std::array<double, 3> ex = lens.toLensFrame({1, 0, 0}), ey = lens.toLensFrame({0, 1, 0}),
                              ez = lens.toLensFrame({0, 0, 1});
  return {ex[0] * moved[0] + ex[1] * moved[1] + ex[2] * moved[2], ey[0] * moved[0] + ey[1] * moved[1] + ey[2] * moved[2],
          ez[0] * moved[0] + ez[1] * moved[1] + ez[2] * moved[2]};
}

}  // namespace zv_shaders
