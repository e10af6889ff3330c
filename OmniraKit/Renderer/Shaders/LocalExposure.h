#pragma once
// The lens's local exposure compensation as the shader functions apply it to linear 16-bit light:
// the radial gain c (1024 = 1.0) of a source pixel's distance from the image-circle centre, from
// the lens's 20-byte image-parameter record, brightening (c > 1.0) by scaling, darkening by the
// desaturation curve of the brightest channel, all in the library's integer arithmetic. Any thread.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "OmniraKit/Renderer/Shaders/ShaderFormats.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"

namespace zv_shaders {

// The radial gain (1024 = 1.0) at squared distance r2 from the centre, as the library computes it.
inline uint32_t radialGain(const ZVIQImageParamsBufferLayout& p, double r2) {
  const double radius = std::max(1.0, static_cast<double>(p.r) * p.r);
  const double low = p.localExpThreshLow, high = std::max<double>(p.localExpThreshHigh, p.localExpThreshLow);
  const double d = std::sqrt(r2 / radius) * 1024.0;
  const double v = std::floor(std::max(low, std::min(d, high)) - low) * static_cast<double>(p.expCurveSlope);
  const double c = std::floor((v + (v >= 0 ? 512.0 : -512.0)) / 1024.0) + static_cast<double>(p.correctionMin);
  return static_cast<uint32_t>(std::clamp(c, 0.0, 65535.0));
}

// One linear 16-bit pixel through gain c: scaled above unity, along the desaturation curve of its
// brightest channel at or below it (near full scale a pixel keeps most of its value).
inline void applyGain(uint32_t c, uint32_t rgb[3]) {
  if (c == 1024) return;
  if (c > 1024) {
    for (int k = 0; k < 3; ++k) rgb[k] = std::min<uint32_t>((rgb[k] * c + 512) >> 10, 65535);
    return;
  }
  const uint32_t m = std::max({rgb[0], rgb[1], rgb[2]});
  if (m == 0) return;
  const int64_t kept = -32768 + static_cast<int64_t>((6 * uint64_t{m} + 2) >> 2);
  const int64_t scaled = static_cast<int64_t>((uint64_t{c} * m + 512) >> 10);
  const auto t = static_cast<uint64_t>(std::clamp<int64_t>(std::max(kept, scaled), 0, 65535));
  const uint64_t f = (t * 65536 + m / 2) / m;
  for (int k = 0; k < 3; ++k) rgb[k] = static_cast<uint32_t>(std::min<uint64_t>((rgb[k] * f + 32768) >> 16, 65535));
}

// An 8-bit value through a tone curve into linear 16-bit light.
inline uint32_t linear16(const ToneCurve& curve, uint8_t v) {
  return static_cast<uint32_t>(std::lround(std::clamp(curve.apply(v / 255.0f), 0.0f, 1.0f) * 65535.0f));
}

// The linear 16-bit pixel `rgb` at source pixel (x, y) through the lens's compensation.
inline void compensateExposure(const ZVIQImageParamsBufferLayout& p, double x, double y, uint32_t rgb[3]) {
  const double dx = x - p.imageCircleCenterX, dy = y - p.imageCircleCenterY;
  applyGain(radialGain(p, dx * dx + dy * dy), rgb);
}

}  // namespace zv_shaders
