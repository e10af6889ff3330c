// The shader functions of stabilization: the stitched cube turned by the frame's stabilization
// rotation, with or without the rolling-shutter (ERS) correction of each lens, and an
// equirectangular RGB picture drawn into a cube through the same rotation.
//
// The rotation is the 4×4 float matrix of buffer 0 (16 floats, column after column); its upper
// 3×3 part turns directions. Each output face texel of direction d takes the input texel in
// direction M·d, at the nearest texel. A matrix that turns d into nothing (the all-zero matrix of
// a frame without frame data) leaves d as it is, so such a frame is drawn unturned rather than
// black.
//
// The rolling-shutter form also reads buffer 1, the 16-byte ERS block (front and back exposure
// shifts, enabled flag, readout ratio), buffers 2 and 3, the front and back lens records (68 or
// 104 bytes, told apart by length), and buffer 4, the frame's 255 cumulative quaternions (x, y,
// z, w). The lens of M·d is the one whose axis is nearer; its image row r (0 at the top, 1 at the
// bottom of the lens's calibration image) was read out at the frame time
//   τ = ratio · (r − ½) − exposure shift of that lens,
// in frame periods from the middle row; quaternion i = round((τ + ½) · 254), held to 0 … 254,
// then turns M·d once more before the input is read. With the block disabled, without
// quaternions, or for a direction outside both lenses, the pass is the plain rotation. An
// all-zero quaternion counts as none.
//
// Each function takes whole rows, draws all six faces of its target and fails its command buffer
// on a missing texture or a format it does not read.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV1.h"
#include "OmniraKit/AssetProviders/Calibration/LensCalibrationV2.h"
#include "OmniraKit/Renderer/Filters/ZVFisheyeLensProjection.h"
#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/ShaderArguments.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::FragmentRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;
using platform::simd_float3;

struct Rotation {
  float m[9];  // row-major 3×3
  simd_float3 apply(simd_float3 d) const {
    return {m[0] * d.x + m[1] * d.y + m[2] * d.z, m[3] * d.x + m[4] * d.y + m[5] * d.z,
            m[6] * d.x + m[7] * d.y + m[8] * d.z};
  }
};

// The rotation of the 64-byte matrix at `index`, or none when fewer bytes are bound.
std::optional<Rotation> rotationAt(const ArgumentTable& a, size_t index) {
  const std::span<const uint8_t> bytes = a.bytes(index);
  if (bytes.size() < 16 * sizeof(float)) return std::nullopt;
  float c[16];
  std::memcpy(c, bytes.data(), sizeof c);
  Rotation r;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r.m[3 * row + col] = std::isfinite(c[4 * col + row]) ? c[4 * col + row] : 0.0f;
  return r;
}

float lengthSquared(simd_float3 d) { return d.x * d.x + d.y * d.y + d.z * d.z; }

simd_float3 turned(const Rotation& r, simd_float3 d) {
  const simd_float3 out = r.apply(d);
  return lengthSquared(out) > 1e-12f ? out : d;
}

uint32_t faceTexel(float coordinate, uint32_t n) { return zv_shaders::texelIndex((coordinate + 1) * 0.5f, n); }

// The input cube's texel in direction d.
const uint8_t* cubeTexel(const Texture& cube, simd_float3 d) {
  uint32_t face;
  float s, t;
  zv_shaders::cubeFaceOf(d, face, s, t);
  return cube.row(faceTexel(t, cube.height()), face) + 4 * size_t{faceTexel(s, cube.width())};
}

// The texel of an equirectangular picture in direction d.
const uint8_t* erpTexel(const Texture& picture, simd_float3 d) {
  const platform::simd_float2 uv = zv_shaders::equirectangularFromDirection(d);
  return picture.row(zv_shaders::texelIndex(uv.y, picture.height())) +
         4 * size_t{zv_shaders::texelIndex(uv.x, picture.width())};
}

void copyTexel(const uint8_t* in, bool swap, uint8_t* out) {
  out[0] = in[swap ? 2 : 0];
  out[1] = in[1];
  out[2] = in[swap ? 0 : 2];
  out[3] = in[3];
}

// One lens for the rolling-shutter time: its projection over its calibration image.
struct ReadoutLens {
  ZVFisheyeLensProjection projection;
  double height;
};

std::optional<ReadoutLens> readoutLens(std::span<const uint8_t> record) {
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

// The rolling-shutter data of buffers 1 … 4, or none when the pass is the plain rotation.
std::optional<RollingShutter> rollingShutterOf(const ArgumentTable& a) {
  const std::span<const uint8_t> block = a.bytes(1);
  const std::span<const uint8_t> quats = a.bytes(4);
  if (block.size() < 16 || quats.size() < 1020 * sizeof(float)) return std::nullopt;
  float front, back, ratio;
  int32_t enabled;
  std::memcpy(&front, block.data(), 4);
  std::memcpy(&back, block.data() + 4, 4);
  std::memcpy(&enabled, block.data() + 8, 4);
  std::memcpy(&ratio, block.data() + 12, 4);
  if (enabled == 0 || !std::isfinite(front) || !std::isfinite(back) || !std::isfinite(ratio)) return std::nullopt;
  RollingShutter out{{front, back}, ratio, {readoutLens(a.bytes(2)), readoutLens(a.bytes(3))},
                     reinterpret_cast<const float*>(quats.data())};
  if (!out.lens[0] && !out.lens[1]) return std::nullopt;
  return out;
}

template <class Source>
void drawFaces(const ArgumentTable& a, const FragmentRows& rows, const char* name, PixelFormat inputFormat,
               Source source) {
  for (size_t k = 0; k < rows.targets.size() && k < 6; ++k) {
    const auto& target = rows.targets[k];
    if (!zv_shaders::isRGBA8(target.texture)) return a.fail(std::string(name) + ": needs 8-bit RGBA faces");
    const bool swap = target.texture->pixelFormat() != inputFormat;
    const uint32_t size = target.texture->width(), height = target.texture->height();
    const uint32_t width = std::min(rows.width, size);
    for (uint32_t y = rows.firstRow; y < rows.endRow && y < height; ++y) {
      uint8_t* out = target.row(y);
      const float t = zv_shaders::faceCoordinate(y, height);
      for (uint32_t x = 0; x < width; ++x)
        copyTexel(source(zv_shaders::cubeFaceDirection(target.slice, zv_shaders::faceCoordinate(x, size), t)), swap,
                  out + 4 * size_t{x});
    }
  }
}

void fragmentStabilizationCube(const ArgumentTable& a, const FragmentRows& rows) {
  const Texture* input = a.texture(0);
  if (!zv_shaders::isRGBA8(input) || input->arrayLength() < 6)
    return a.fail("fragmentShaderApplyStabilizationCube: needs an 8-bit RGBA input cube");
  const auto rotation = rotationAt(a, 0);
  if (!rotation) return a.fail("fragmentShaderApplyStabilizationCube: needs the 64-byte stabilization matrix");
  drawFaces(a, rows, "fragmentShaderApplyStabilizationCube", input->pixelFormat(),
            [&](simd_float3 d) { return cubeTexel(*input, turned(*rotation, d)); });
}

void fragmentStabilizationERSCube(const ArgumentTable& a, const FragmentRows& rows) {
  const Texture* input = a.texture(0);
  if (!zv_shaders::isRGBA8(input) || input->arrayLength() < 6)
    return a.fail("fragmentShaderApplyStabilizationERSCube: needs an 8-bit RGBA input cube");
  const auto rotation = rotationAt(a, 0);
  if (!rotation) return a.fail("fragmentShaderApplyStabilizationERSCube: needs the 64-byte stabilization matrix");
  const auto shutter = rollingShutterOf(a);
  drawFaces(a, rows, "fragmentShaderApplyStabilizationERSCube", input->pixelFormat(), [&](simd_float3 d) {
    const simd_float3 s = turned(*rotation, d);
    return cubeTexel(*input, shutter ? shutter->correct(s) : s);
  });
}

void fragmentErpRGBToCubeWithStabilization(const ArgumentTable& a, const FragmentRows& rows) {
  const Texture* input = a.texture(0);
  if (!zv_shaders::isRGBA8(input))
    return a.fail("fragmentShaderErp_rgb_to_cube_withStab: needs an 8-bit RGBA equirectangular picture");
  const auto rotation = rotationAt(a, 0);
  if (!rotation) return a.fail("fragmentShaderErp_rgb_to_cube_withStab: needs the 64-byte stabilization matrix");
  drawFaces(a, rows, "fragmentShaderErp_rgb_to_cube_withStab", input->pixelFormat(),
            [&](simd_float3 d) { return erpTexel(*input, turned(*rotation, d)); });
}

const platform::gpu::ShaderLibraryRegistry::Registration kStabilizationFunctions(
    kZVShaderLibraryBundle,
    {
        Function::fragment("fragmentShaderApplyStabilizationCube", fragmentStabilizationCube),
        Function::fragment("fragmentShaderApplyStabilizationERSCube", fragmentStabilizationERSCube),
        Function::fragment("fragmentShaderErp_rgb_to_cube_withStab", fragmentErpRGBToCubeWithStabilization),
    });

}  // namespace
