// The fisheye projections: the image of one lens (a whole frame, or one half of a side-by-side
// frame: the front lens on the left, the back lens on the right) onto the six faces of a cube
// target or onto an equirectangular destination, from the lens's calibration record in buffer
// 0. The record's length says its version: 68 bytes a version 2 record over its calibration
// image, 104 bytes a version 1 record over the lens's whole region. Input is 8-bit RGBA or BGRA,
// or full-range Y/CbCr 4:2:0 planes (an 8-bit luma plane and a two-channel chroma plane of half
// its size). Each output texel samples the lens bilinearly (footprints kept inside the lens's
// region) with opaque alpha; a direction outside the lens's image gives transparent black, for
// the blend's mask to pass over. Directions follow the cube geometry of CubeMapGeometry.h.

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
#include "OmniraKit/Renderer/Shaders/ShaderFormats.h"
#include "OmniraKit/Renderer/Shaders/YCbCrToRGB.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::ComputeRows;
using platform::gpu::FragmentRows;
using platform::gpu::Function;
using platform::gpu::PixelFormat;
using platform::gpu::Texture;

// The lens the arguments describe: its record in buffer 0, which half of a side-by-side frame of
// `width` × `height` (the front flag a byte in buffer 1), or the whole frame.
std::optional<ZVFisheyeLensProjection> lensOf(const ArgumentTable& a, uint32_t width, uint32_t height,
                                              bool sideBySide) {
  const std::span<const uint8_t> record = a.bytes(0);
  bool front = true;
  if (sideBySide) {
    const uint8_t* flag = a.as<uint8_t>(1);
    front = flag && *flag;
  }
  const int64_t regionWidth = sideBySide ? width / 2 : width;
  const int64_t regionX = sideBySide && !front ? regionWidth : 0;
  if (regionWidth < 2 || height < 2) return std::nullopt;
  if (record.size() == sizeof(LensCalibrationV2)) {
    LensCalibrationV2 v2;
    std::memcpy(&v2, record.data(), sizeof(v2));
    return ZVFisheyeLensProjection(ZVFisheyeLensModel::fromV2(v2, 0, regionX, regionWidth, height));
  }
  if (record.size() == sizeof(LensCalibrationV1)) {
    LensCalibrationV1 v1;
    std::memcpy(&v1, record.data(), sizeof(v1));
    ZVFisheyeLensModel lens = ZVFisheyeLensModel::fromV1(v1, 0, regionWidth, height);
    lens.regionX = regionX;
    return ZVFisheyeLensProjection(lens);
  }
  return std::nullopt;
}

// Bilinear weights and texels along one axis, kept inside [first, first + size).
struct Tap {
  int64_t i0, i1;
  float f;
};
Tap tap(double position, int64_t first, int64_t size) {
  const double p = std::clamp(position - 0.5, static_cast<double>(first), static_cast<double>(first + size - 1));
  const auto i0 = static_cast<int64_t>(std::floor(p));
  const int64_t i1 = std::min(i0 + 1, first + size - 1);
  return {i0, i1, static_cast<float>(p - static_cast<double>(i0))};
}

// One bilinear sample of `channels` 8-bit channels, at pixel position (x, y) of a region.
void sample(const Texture& t, size_t channels, double x, double y, int64_t regionX, int64_t regionWidth,
            int64_t regionHeight, float* out) {
  const Tap tx = tap(x, regionX, regionWidth), ty = tap(y, 0, regionHeight);
  const uint8_t* r0 = t.row(static_cast<uint32_t>(ty.i0));
  const uint8_t* r1 = t.row(static_cast<uint32_t>(ty.i1));
  for (size_t c = 0; c < channels; ++c) {
    const float top = r0[tx.i0 * channels + c] * (1 - tx.f) + r0[tx.i1 * channels + c] * tx.f;
    const float bottom = r1[tx.i0 * channels + c] * (1 - tx.f) + r1[tx.i1 * channels + c] * tx.f;
    out[c] = top * (1 - ty.f) + bottom * ty.f;
  }
}

uint8_t toByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

// The lens's source: an RGB image, or the two planes of a Y/CbCr one.
struct Source {
  const Texture* rgb = nullptr;
  const Texture* luma = nullptr;
  const Texture* chroma = nullptr;

  bool valid() const {
    if (rgb) return zv_shaders::isColour8(rgb);
    return luma && chroma && luma->pixelFormat() == PixelFormat::R8Unorm &&
           chroma->pixelFormat() == PixelFormat::RG8Unorm && chroma->width() * 2 >= luma->width() &&
           chroma->height() * 2 >= luma->height();
  }
  uint32_t width() const { return rgb ? rgb->width() : luma->width(); }
  uint32_t height() const { return rgb ? rgb->height() : luma->height(); }

  // The texel for direction d into `out` in the destination's channel order.
  void texel(const ZVFisheyeLensProjection& lens, const std::array<double, 3>& d, bool bgraOut, uint8_t* out) const {
    double sx = 0, sy = 0;
    if (!lens.project(d, sx, sy)) {
      std::memset(out, 0, 4);
      return;
    }
    const ZVFisheyeLensModel& m = lens.lens();
    if (rgb) {
      float v[4];
      sample(*rgb, 4, sx, sy, m.regionX, m.regionWidth, m.regionHeight, v);
      const bool swap = (rgb->pixelFormat() == PixelFormat::BGRA8Unorm) != bgraOut;
      out[0] = toByte(v[swap ? 2 : 0]);
      out[1] = toByte(v[1]);
      out[2] = toByte(v[swap ? 0 : 2]);
      out[3] = 255;
      return;
    }
    float y = 0, cbcr[2];
    sample(*luma, 1, sx, sy, m.regionX, m.regionWidth, m.regionHeight, &y);
    sample(*chroma, 2, sx / 2, sy / 2, m.regionX / 2, std::max<int64_t>(m.regionWidth / 2, 1),
           std::max<int64_t>(m.regionHeight / 2, 1), cbcr);
    zv_shaders::ycbcrToRGBA(toByte(y), toByte(cbcr[0]), toByte(cbcr[1]), bgraOut, out);
  }
};

std::array<double, 3> unit(platform::simd_float3 v) {
  const double n = std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
  return {v.x / n, v.y / n, v.z / n};
}

// Six cube faces of the render targets.
void toCube(const ArgumentTable& a, const FragmentRows& rows, const Source& source, bool sideBySide,
            const char* name) {
  if (!source.valid()) return a.fail(std::string(name) + ": needs an 8-bit RGB image or Y/CbCr 4:2:0 planes");
  const auto lens = lensOf(a, source.width(), source.height(), sideBySide);
  if (!lens) return a.fail(std::string(name) + ": needs a 68- or 104-byte lens calibration record");
  for (const platform::gpu::RenderTarget& target : rows.targets) {
    if (!zv_shaders::isColour8(target.texture)) return a.fail(std::string(name) + ": needs an 8-bit colour target");
    const bool bgra = target.texture->pixelFormat() == PixelFormat::BGRA8Unorm;
    const uint32_t w = target.texture->width(), h = target.texture->height();
    for (uint32_t y = rows.firstRow; y < std::min(rows.endRow, h); ++y) {
      uint8_t* o = target.row(y);
      const float t = zv_shaders::faceCoordinate(y, h);
      for (uint32_t x = 0; x < w; ++x)
        source.texel(*lens, unit(zv_shaders::cubeFaceDirection(target.slice, zv_shaders::faceCoordinate(x, w), t)),
                     bgra, o + 4 * x);
    }
  }
}

// Rows of an equirectangular destination: longitude −180° at the left edge, latitude +90° at the top.
void toEquirectangular(const ArgumentTable& a, const ComputeRows& grid, const Source& source, Texture* destination,
                       bool sideBySide, const char* name) {
  if (!source.valid()) return a.fail(std::string(name) + ": needs an 8-bit RGB image or Y/CbCr 4:2:0 planes");
  if (!zv_shaders::isColour8(destination)) return a.fail(std::string(name) + ": needs an 8-bit colour destination");
  const auto lens = lensOf(a, source.width(), source.height(), sideBySide);
  if (!lens) return a.fail(std::string(name) + ": needs a 68- or 104-byte lens calibration record");
  if (grid.slice != 0) return;
  const bool bgra = destination->pixelFormat() == PixelFormat::BGRA8Unorm;
  const uint32_t w = destination->width(), h = destination->height();
  for (uint32_t y = grid.firstRow; y < std::min(grid.endRow, h); ++y) {
    const double lat = zv_shaders::kPi / 2 - (y + 0.5) / h * zv_shaders::kPi;
    uint8_t* o = destination->row(y);
    for (uint32_t x = 0; x < w; ++x) {
      const double lon = (x + 0.5) / w * 2 * zv_shaders::kPi - zv_shaders::kPi;
      source.texel(*lens, {std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)}, bgra,
                   o + 4 * x);
    }
  }
}

void rgbToCube(const ArgumentTable& a, const FragmentRows& rows) {
  toCube(a, rows, {a.texture(0)}, false, "fragmentShaderFisheyeRGBFunctionV2CubeMap");
}
void yuvToCube(const ArgumentTable& a, const FragmentRows& rows) {
  toCube(a, rows, {nullptr, a.texture(0), a.texture(1)}, false, "fragmentShaderFisheyeYUVFunctionV2CubeMap");
}
void sideBySideRGBToCube(const ArgumentTable& a, const FragmentRows& rows) {
  toCube(a, rows, {a.texture(0)}, true, "fragmentShaderSideBySideFisheyeRGBFunctionV2CubeMap");
}
void sideBySideYUVToCube(const ArgumentTable& a, const FragmentRows& rows) {
  toCube(a, rows, {nullptr, a.texture(0), a.texture(1)}, true, "fragmentShaderSideBySideFisheyeYUVFunctionV2CubeMap");
}
void rgbToEquirectangular(const ArgumentTable& a, const ComputeRows& rows) {
  toEquirectangular(a, rows, {a.texture(0)}, a.texture(1), false, "testLimitedRGBFunction");
}
void yuvToEquirectangular(const ArgumentTable& a, const ComputeRows& rows) {
  toEquirectangular(a, rows, {nullptr, a.texture(0), a.texture(1)}, a.texture(2), false, "testLimitedYUVFunction");
}
void sideBySideRGBToEquirectangular(const ArgumentTable& a, const ComputeRows& rows) {
  toEquirectangular(a, rows, {a.texture(0)}, a.texture(1), true, "sideBySideFisheyeRGBFunctionV2");
}
void sideBySideYUVToEquirectangular(const ArgumentTable& a, const ComputeRows& rows) {
  toEquirectangular(a, rows, {nullptr, a.texture(0), a.texture(1)}, a.texture(2), true,
                    "sideBySideFisheyeYUVFunctionV2");
}

const platform::gpu::ShaderLibraryRegistry::Registration kFisheyeFunctions(
    kZVShaderLibraryBundle,
    {
        Function::fragment("fragmentShaderFisheyeRGBFunctionV2CubeMap", rgbToCube),
        Function::fragment("fragmentShaderFisheyeYUVFunctionV2CubeMap", yuvToCube),
        Function::fragment("fragmentShaderSideBySideFisheyeRGBFunctionV2CubeMap", sideBySideRGBToCube),
        Function::fragment("fragmentShaderSideBySideFisheyeYUVFunctionV2CubeMap", sideBySideYUVToCube),
        Function::kernel("testLimitedRGBFunction", rgbToEquirectangular),
        Function::kernel("testLimitedYUVFunction", yuvToEquirectangular),
        Function::kernel("testLimitedRGBFunctionV2", rgbToEquirectangular),
        Function::kernel("testLimitedYUVFunctionV2", yuvToEquirectangular),
        Function::kernel("sideBySideFisheyeRGBFunctionV2", sideBySideRGBToEquirectangular),
        Function::kernel("sideBySideFisheyeYUVFunctionV2", sideBySideYUVToEquirectangular),
    });

}  // namespace
