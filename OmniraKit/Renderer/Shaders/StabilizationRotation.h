#pragma once
// The stabilization rotation as the shader functions read it: the 4×4 float matrix (column after
// column) whose upper 3×3 part turns directions, and the rolling-shutter (ERS) correction that
// turns a direction once more by the quaternion of the instant its lens row was read. Any thread.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV1.h"
#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV2.h"
#include "OmniraKit/Renderer/Filters/ZVFisheyeLensProjection.h"
#include "platform/gpu/ArgumentTable.h"

namespace zv_shaders {

using platform::simd_float3;

struct Rotation {
  float m[9];  // row-major 3×3
  simd_float3 apply(simd_float3 d) const {
    return {m[0] * d.x + m[1] * d.y + m[2] * d.z, m[3] * d.x + m[4] * d.y + m[5] * d.z,
            m[6] * d.x + m[7] * d.y + m[8] * d.z};
  }
};

// The rotation of the 64-byte matrix at `index`, or none when fewer bytes are bound.
inline std::optional<Rotation> rotationAt(const platform::gpu::ArgumentTable& a, size_t index) {
  const std::span<const uint8_t> bytes = a.bytes(index);
  if (bytes.size() < 16 * sizeof(float)) return std::nullopt;
  float c[16];
  std::memcpy(c, bytes.data(), sizeof c);
  Rotation r;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r.m[3 * row + col] = std::isfinite(c[4 * col + row]) ? c[4 * col + row] : 0.0f;
  return r;
}

inline float lengthSquared(simd_float3 d) { return d.x * d.x + d.y * d.y + d.z * d.z; }

inline simd_float3 turned(const Rotation& r, simd_float3 d) {
  const simd_float3 out = r.apply(d);
  return lengthSquared(out) > 1e-12f ? out : d;
}

// One lens for the rolling-shutter time: its projection over its calibration image.
struct ReadoutLens {
  ZVFisheyeLensProjection projection;
  double height;
};

inline std::optional<ReadoutLens> readoutLens(std::span<const uint8_t> record) {
  if (record.size() == sizeof(LensCalibrationV2)) {
    LensCalibrationV2 v2;
    std::memcpy(&v2, record.data(), sizeof v2);
    const auto w = static_cast<int64_t>(v2.calibImgWidth), h = static_cast<int64_t>(v2.calibImgHeight);
    if (!(v2.calibImgWidth >= 2 && v2.calibImgHeight >= 2 && v2.calibImgWidth < 1e6f && v2.calibImgHeight < 1e6f))
      return std::nullopt;
    return ReadoutLens{ZVFisheyeLensProjection(ZVFisheyeLensModel::fromV2(v2, 0, 0, w, h)), double(h)};
  }
  if (record.size() == sizeof(LensCalibrationV1)) {
    LensCalibrationV1 v1;
    std::memcpy(&v1, record.data(), sizeof v1);
    if (v1.imageWidthpix < 2 || v1.imageHeightpix < 2 || v1.imageWidthpix > 1000000 || v1.imageHeightpix > 1000000)
      return std::nullopt;
    return ReadoutLens{ZVFisheyeLensProjection(ZVFisheyeLensModel::fromV1(v1, 0, v1.imageWidthpix, v1.imageHeightpix)),
                       double(v1.imageHeightpix)};
  }
  return std::nullopt;
}

struct RollingShutter {
  float shift[2];
  float ratio;
  std::optional<ReadoutLens> lens[2];
  const float* quaternions;

  // d turned by the quaternion of the instant its lens row was read.
  simd_float3 correct(simd_float3 d) const {
    const float length = std::sqrt(lengthSquared(d));
    const std::array<double, 3> unit = {d.x / length, d.y / length, d.z / length};
    int which = -1;
    double best = -2;
    for (int k = 0; k < 2; ++k)
      if (lens[k] && lens[k]->projection.axisCosine(unit) > best) best = lens[k]->projection.axisCosine(unit), which = k;
    double sx, sy;
    if (which < 0 || !lens[which]->projection.project(unit, sx, sy)) return d;
    const double r = sy / lens[which]->height;
    const double tau = ratio * (r - 0.5) - shift[which];
    const long i = std::lround(std::clamp((tau + 0.5) * 254.0, 0.0, 254.0));
    const float* q = quaternions + 4 * i;
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float norm = x * x + y * y + z * z + w * w;
    if (!(norm > 1e-12f) || !std::isfinite(norm)) return d;
    // v' = v + 2w(u × v) + 2u × (u × v), with u = (x, y, z), for a unit quaternion.
    const float s = 1.0f / std::sqrt(norm);
    const simd_float3 u = {x * s, y * s, z * s};
    const float ws = w * s;
    const simd_float3 c = {u.y * d.z - u.z * d.y, u.z * d.x - u.x * d.z, u.x * d.y - u.y * d.x};
    const simd_float3 cc = {u.y * c.z - u.z * c.y, u.z * c.x - u.x * c.z, u.x * c.y - u.y * c.x};
    return {d.x + 2 * (ws * c.x + cc.x), d.y + 2 * (ws * c.y + cc.y), d.z + 2 * (ws * c.z + cc.z)};
  }
};

// The rolling-shutter data of buffers first … first + 3 (the ERS block, the front and back lens
// records, the quaternions), or none when the pass is the plain rotation.
inline std::optional<RollingShutter> rollingShutterOf(const platform::gpu::ArgumentTable& a, size_t first) {
  const std::span<const uint8_t> block = a.bytes(first);
  const std::span<const uint8_t> quats = a.bytes(first + 3);
  if (block.size() < 16 || quats.size() < 1020 * sizeof(float)) return std::nullopt;
  float front, back, ratio;
  int32_t enabled;
  std::memcpy(&front, block.data(), 4);
  std::memcpy(&back, block.data() + 4, 4);
  std::memcpy(&enabled, block.data() + 8, 4);
  std::memcpy(&ratio, block.data() + 12, 4);
  if (enabled == 0 || !std::isfinite(front) || !std::isfinite(back) || !std::isfinite(ratio)) return std::nullopt;
  RollingShutter out{{front, back}, ratio, {readoutLens(a.bytes(first + 1)), readoutLens(a.bytes(first + 2))},
                     reinterpret_cast<const float*>(quats.data())};
  if (!out.lens[0] && !out.lens[1]) return std::nullopt;
  return out;
}

// d turned by the matrix, then by the rolling-shutter correction when the pass has one.
inline simd_float3 stabilized(const Rotation& rotation, const std::optional<RollingShutter>& shutter, simd_float3 d) {
  const simd_float3 s = turned(rotation, d);
  return shutter ? shutter->correct(s) : s;
}

}  // namespace zv_shaders
