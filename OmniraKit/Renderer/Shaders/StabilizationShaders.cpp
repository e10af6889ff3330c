// The shader functions of stabilization: the stitched cube turned by the frame's stabilization
// rotation, with or without the rolling-shutter (ERS) correction of each lens, and an
// equirectangular RGB picture drawn into a cube through the same rotation. The compute forms
// ("applyStabilization", "applyStabilizationERS") do the same from texture 0 into texture 1, each
// a cube (six slices) or an equirectangular picture, with the same buffers.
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
// Each function takes whole rows, draws all six faces of its target (a compute form over a cube:
// the rows of every face) and fails its command buffer on a missing texture or a format it does
// not read. The compute forms copy texels between two 8-bit colour textures (in each one's own
// channel order) or two RGBA16Unorm textures.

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
using platform::gpu::ComputeRows;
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
const uint8_t* cubeTexel(const Texture& cube, simd_float3 d, size_t texelBytes = 4) {
  uint32_t face;
  float s, t;
  zv_shaders::cubeFaceOf(d, face, s, t);
  return cube.row(faceTexel(t, cube.height()), face) + texelBytes * faceTexel(s, cube.width());
}

// The texel of an equirectangular picture in direction d.
const uint8_t* erpTexel(const Texture& picture, simd_float3 d, size_t texelBytes = 4) {
  const platform::simd_float2 uv = zv_shaders::equirectangularFromDirection(d);
  return picture.row(zv_shaders::texelIndex(uv.y, picture.height())) +
         texelBytes * zv_shaders::texelIndex(uv.x, picture.width());
}

bool isCube(const Texture& t) { return t.arrayLength() >= 6; }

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
  drawFaces(a, rows, "fragmentShaderApplyStabilizationERSCube", input->pixelFormat(),
            [&](simd_float3 d) { return cubeTexel(*input, zv_shaders::stabilized(*rotation, shutter, d)); });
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

// Texture 0 turned into texture 1 by the matrix of buffer 0 and, with `ers`, the rolling-shutter
// data of buffers 1 … 4.
void computeStabilization(const ArgumentTable& a, const ComputeRows& rows, bool ers, const char* name) {
  const Texture* input = a.texture(0);
  Texture* destination = a.texture(1);
  const bool colour8 = zv_shaders::isColour8(input) && zv_shaders::isColour8(destination);
  const bool wide = input && destination && input->pixelFormat() == PixelFormat::RGBA16Unorm &&
                    destination->pixelFormat() == PixelFormat::RGBA16Unorm;
  if (!colour8 && !wide)
    return a.fail(std::string(name) + ": needs two 8-bit colour or two RGBA16Unorm textures");
  const auto rotation = rotationAt(a, 0);
  if (!rotation) return a.fail(std::string(name) + ": needs the 64-byte stabilization matrix");
  const auto shutter = ers ? rollingShutterOf(a, 1) : std::nullopt;
  uint32_t width, end;
  if (!zv_shaders::clipRows(rows, *destination, width, end)) return;
  const size_t texelBytes = wide ? 8 : 4;
  const bool swap = colour8 && input->pixelFormat() != destination->pixelFormat();
  const bool fromCube = isCube(*input), toCube = isCube(*destination);
  const uint32_t w = destination->width(), h = destination->height();
  for (uint32_t face = 0; face < (toCube ? 6u : 1u); ++face)
    for (uint32_t y = rows.firstRow; y < end; ++y) {
      uint8_t* out = destination->row(y, face);
      for (uint32_t x = 0; x < width; ++x) {
        const simd_float3 d = toCube ? zv_shaders::cubeFaceDirection(face, zv_shaders::faceCoordinate(x, w),
                                                                      zv_shaders::faceCoordinate(y, h))
                                     : zv_shaders::equirectangularTexelDirection(x, y, w, h);
        const simd_float3 s = zv_shaders::stabilized(*rotation, shutter, d);
        const uint8_t* in = fromCube ? cubeTexel(*input, s, texelBytes) : erpTexel(*input, s, texelBytes);
        if (colour8)
          copyTexel(in, swap, out + 4 * size_t{x});
        else
          std::memcpy(out + 8 * size_t{x}, in, 8);
      }
    }
}

const platform::gpu::ShaderLibraryRegistry::Registration kStabilizationFunctions(
    kZVShaderLibraryBundle,
    {
        Function::fragment("fragmentShaderApplyStabilizationCube", fragmentStabilizationCube),
        Function::fragment("fragmentShaderApplyStabilizationERSCube", fragmentStabilizationERSCube),
        Function::fragment("fragmentShaderErp_rgb_to_cube_withStab", fragmentErpRGBToCubeWithStabilization),
        Function::kernel("applyStabilization",
                         [](const ArgumentTable& a, const ComputeRows& r) {
                           computeStabilization(a, r, false, "applyStabilization");
                         }),
        Function::kernel("applyStabilizationERS",
                         [](const ArgumentTable& a, const ComputeRows& r) {
                           computeStabilization(a, r, true, "applyStabilizationERS");
                         }),
    });

}  // namespace
