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

#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/ShaderArguments.h"
#include "OmniraKit/Renderer/Shaders/StabilizationRotation.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::FragmentRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;
using platform::simd_float3;
using zv_shaders::rollingShutterOf;
using zv_shaders::rotationAt;
using zv_shaders::turned;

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

// Whether the rotation leaves every direction as it is: the identity, or a matrix that turns every
// direction into nothing (the all-zero matrix of a frame without frame data).
bool keepsDirections(const zv_shaders::Rotation& r) {
  static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  return std::equal(r.m, r.m + 9, kIdentity) || std::all_of(r.m, r.m + 9, [](float v) { return v == 0; });
}

// A cube of the target's size read in the directions of the target's own texels gives each texel
// its own place (a face coordinate's texel is the texel it is the centre of): the faces are copied
// row by row. False, drawing nothing, for any other input size.
bool copyFaces(const ArgumentTable& a, const FragmentRows& rows, const char* name, const Texture& input) {
  for (const auto& target : rows.targets)
    if (target.texture->width() != input.width() || target.texture->height() != input.height()) return false;
  for (size_t k = 0; k < rows.targets.size() && k < 6; ++k) {
    const auto& target = rows.targets[k];
    if (!zv_shaders::isRGBA8(target.texture)) {
      a.fail(std::string(name) + ": needs 8-bit RGBA faces");
      return true;
    }
    const bool swap = target.texture->pixelFormat() != input.pixelFormat();
    const uint32_t width = std::min(rows.width, input.width()), face = std::min(target.slice, 5u);
    for (uint32_t y = rows.firstRow; y < rows.endRow && y < input.height(); ++y) {
      const uint8_t* in = input.row(y, face);
      uint8_t* out = target.row(y);
      if (!swap) {
        std::memcpy(out, in, 4 * size_t{width});
        continue;
      }
      for (uint32_t x = 0; x < width; ++x) copyTexel(in + 4 * size_t{x}, true, out + 4 * size_t{x});
    }
  }
  return true;
}

void fragmentStabilizationCube(const ArgumentTable& a, const FragmentRows& rows) {
  const Texture* input = a.texture(0);
  if (!zv_shaders::isRGBA8(input) || input->arrayLength() < 6)
    return a.fail("fragmentShaderApplyStabilizationCube: needs an 8-bit RGBA input cube");
  const auto rotation = rotationAt(a, 0);
  if (!rotation) return a.fail("fragmentShaderApplyStabilizationCube: needs the 64-byte stabilization matrix");
  if (keepsDirections(*rotation) && copyFaces(a, rows, "fragmentShaderApplyStabilizationCube", *input)) return;
  drawFaces(a, rows, "fragmentShaderApplyStabilizationCube", input->pixelFormat(),
            [&](simd_float3 d) { return cubeTexel(*input, turned(*rotation, d)); });
}

void fragmentStabilizationERSCube(const ArgumentTable& a, const FragmentRows& rows) {
  const Texture* input = a.texture(0);
  if (!zv_shaders::isRGBA8(input) || input->arrayLength() < 6)
    return a.fail("fragmentShaderApplyStabilizationERSCube: needs an 8-bit RGBA input cube");
  const auto rotation = rotationAt(a, 0);
  if (!rotation) return a.fail("fragmentShaderApplyStabilizationERSCube: needs the 64-byte stabilization matrix");
  const auto shutter = rollingShutterOf(a, 1);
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
