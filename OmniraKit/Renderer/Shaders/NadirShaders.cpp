// The shader functions of the nadir correction.
//
// The strip: a narrow strip across the seam of the two EAC tracks, the normalised columns
// leftNormal … rightNormal of each track spread over the strip's width. Its left half comes from
// the top track and its right half from the bottom track, at the same rows, so a shear between
// the tracks shows as the right half moved down against the left; the CPU search measures that
// shift. Rows and columns are sampled at the nearest texel; the strip is RGBA whatever the
// tracks' order, as the search reads channels 0 … 2 alike.
//
// The correction: each face texel of the cube map takes the input texel whose equirectangular
// latitude coordinate v is moved by the measured shear at v. The 40 correction texels are the
// shear at v = s / 39 (0 … 1 of the search range), linearly interpolated between; the shift in v
// is that times nadirShiftAmount (the range as a fraction of the strip's height). Each side of
// the seam moves half of it, the front cube up and the back cube down, so that they meet. Where
// the shift is none the texel is copied as it is.
//
// Each function takes whole rows, stays inside its destination and fails its command buffer on a
// missing texture or a format it does not read.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/ShaderArguments.h"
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

using zv_shaders::floatArgument;
using zv_shaders::isRGBA8;

// The strip's geometry for one dispatch: the source column of every strip column is computed
// per row from integers, the same for both tracks as long as their widths agree.
struct StripColumns {
  float left, span;
  uint32_t width;
  uint32_t column(uint32_t x, uint32_t trackWidth) const {
    const float u = left + span * (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
    return zv_shaders::texelIndex(u, trackWidth);
  }
};

bool stripSetup(const ArgumentTable& a, const ComputeRows& rows, Texture* strip, StripColumns& columns,
                uint32_t& end) {
  float left = std::clamp(floatArgument(a, 1, 0.0f), 0.0f, 1.0f), right = std::clamp(floatArgument(a, 2, 1.0f), 0.0f, 1.0f);
  if (right < left) std::swap(left, right);
  columns = {left, right - left, strip->width()};
  end = std::min(rows.endRow, strip->height());
  return rows.slice == 0 && rows.firstRow < end;
}

uint32_t trackRow(uint32_t y, uint32_t stripHeight, uint32_t trackHeight) {
  return static_cast<uint32_t>(((2 * uint64_t{y} + 1) * trackHeight) / (2 * uint64_t{stripHeight}));
}

void generateStripRGB(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture* top = a.texture(0);
  const Texture* bottom = a.texture(1);
  Texture* strip = a.texture(2);
  if (!isRGBA8(top) || !isRGBA8(bottom) || !isRGBA8(strip))
    return a.fail("generateNadirTextureDualTrackRGB: needs 8-bit RGBA tracks and strip");
  StripColumns columns;
  uint32_t end;
  if (!stripSetup(a, rows, strip, columns, end)) return;
  const uint32_t half = strip->width() / 2;
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    uint8_t* out = strip->row(y);
    for (uint32_t x = 0; x < strip->width(); ++x) {
      const Texture& track = x < half ? *top : *bottom;
      const uint8_t* p = track.row(trackRow(y, strip->height(), track.height())) + 4 * size_t{columns.column(x, track.width())};
      const bool swapIn = track.pixelFormat() == PixelFormat::BGRA8Unorm;
      const bool swapOut = strip->pixelFormat() == PixelFormat::BGRA8Unorm;
      const bool swap = swapIn != swapOut;
      out[4 * x] = p[swap ? 2 : 0];
      out[4 * x + 1] = p[1];
      out[4 * x + 2] = p[swap ? 0 : 2];
      out[4 * x + 3] = p[3];
    }
  }
}

void generateStripYCbCr(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture *topY, *topC, *bottomY, *bottomC;
  Texture* strip = a.texture(4);
  if (!zv_shaders::yCbCrPlanes(a, 0, topY, topC) || !zv_shaders::yCbCrPlanes(a, 2, bottomY, bottomC) || !isRGBA8(strip))
    return a.fail("generateNadirTextureDualTrackYCbCr: needs R8Unorm luma and RG8Unorm chroma planes and an 8-bit RGBA strip");
  StripColumns columns;
  uint32_t end;
  if (!stripSetup(a, rows, strip, columns, end)) return;
  const uint32_t half = strip->width() / 2;
  const bool bgra = strip->pixelFormat() == PixelFormat::BGRA8Unorm;
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    uint8_t* out = strip->row(y);
    for (uint32_t x = 0; x < strip->width(); ++x) {
      const Texture& luma = x < half ? *topY : *bottomY;
      const Texture& chroma = x < half ? *topC : *bottomC;
      const uint8_t* c = chroma.row(trackRow(y, strip->height(), chroma.height())) +
                         2 * size_t{columns.column(x, chroma.width())};
      zv_shaders::ycbcrToRGBA(luma.row(trackRow(y, strip->height(), luma.height()))[columns.column(x, luma.width())],
                              c[0], c[1], bgra, out + 4 * x);
    }
  }
}

uint32_t faceTexel(float coordinate, uint32_t n) { return zv_shaders::texelIndex((coordinate + 1) * 0.5f, n); }

// The shear in v at v, from the correction texels.
float shearAt(const uint16_t* fix, uint32_t count, float v) {
  if (count == 0) return 0;
  if (count == 1) return fix[0] / 65535.0f;
  const float f = std::clamp(v, 0.0f, 1.0f) * static_cast<float>(count - 1);
  const uint32_t i = std::min(static_cast<uint32_t>(f), count - 2);
  const float w = f - static_cast<float>(i);
  return (fix[i] * (1 - w) + fix[i + 1] * w) / 65535.0f;
}

void fragmentNadirCorrectionCube(const ArgumentTable& a, const FragmentRows& rows) {
  const Texture* input = a.texture(0);
  const Texture* fixTexture = a.texture(1);
  if (!isRGBA8(input) || input->arrayLength() < 6)
    return a.fail("fragmentShaderNadirCorrectionCube: needs an 8-bit RGBA input cube");
  if (fixTexture && fixTexture->pixelFormat() != PixelFormat::R16Unorm)
    return a.fail("fragmentShaderNadirCorrectionCube: needs an R16Unorm correction texture");
  const uint16_t* fix = fixTexture ? reinterpret_cast<const uint16_t*>(fixTexture->row(0)) : nullptr;
  const uint32_t count = fixTexture ? fixTexture->width() : 0;
  const float amount = floatArgument(a, 1, 0.0f);
  const uint8_t* frontByte = a.as<uint8_t>(2);
  const float side = frontByte && *frontByte ? -0.5f : 0.5f;
  const uint32_t n = input->width();
  const bool none = amount == 0.0f || count == 0 || std::all_of(fix, fix + count, [](uint16_t v) { return v == 0; });
  for (size_t k = 0; k < rows.targets.size() && k < 6; ++k) {
    const auto& target = rows.targets[k];
    if (!isRGBA8(target.texture) || target.texture->pixelFormat() != input->pixelFormat())
      return a.fail("fragmentShaderNadirCorrectionCube: needs faces in the input's format");
    const uint32_t size = target.texture->width(), face = target.slice;
    const bool sameSize = size == n && target.texture->height() == input->height();
    const uint32_t width = std::min(rows.width, size);
    for (uint32_t y = rows.firstRow; y < rows.endRow && y < target.texture->height(); ++y) {
      uint8_t* out = target.row(y);
      if (none && sameSize) {  // no shear anywhere: the face as it is
        std::memcpy(out, input->row(y, face), 4 * size_t{width});
        continue;
      }
      const float t = zv_shaders::faceCoordinate(y, target.texture->height());
      for (uint32_t x = 0; x < width; ++x) {
        const platform::simd_float3 d = zv_shaders::cubeFaceDirection(face, zv_shaders::faceCoordinate(x, size), t);
        const platform::simd_float2 uv = zv_shaders::equirectangularFromDirection(d);
        const float shift = count ? side * amount * shearAt(fix, count, uv.y) : 0.0f;
        if (shift == 0.0f && sameSize) {
          std::memcpy(out + 4 * size_t{x}, input->row(y, face) + 4 * size_t{x}, 4);
          continue;
        }
        const float v = std::clamp(uv.y + shift, 0.0f, 1.0f);
        const float latitude = (0.5f - v) * zv_shaders::kPi, longitude = (uv.x - 0.5f) * 2 * zv_shaders::kPi;
        const platform::simd_float3 moved = {std::cos(latitude) * std::sin(longitude), std::sin(latitude),
                                             std::cos(latitude) * std::cos(longitude)};
        uint32_t from;
        float s2, t2;
        zv_shaders::cubeFaceOf(moved, from, s2, t2);
        std::memcpy(out + 4 * size_t{x}, input->row(faceTexel(t2, input->height()), from) + 4 * size_t{faceTexel(s2, n)},
                    4);
      }
    }
  }
}

const platform::gpu::ShaderLibraryRegistry::Registration kNadirFunctions(
    kZVShaderLibraryBundle,
    {
        Function::kernel("generateNadirTextureDualTrackRGB", generateStripRGB),
        Function::kernel("generateNadirTextureDualTrackYCbCr", generateStripYCbCr),
        Function::fragment("fragmentShaderNadirCorrectionCube", fragmentNadirCorrectionCube),
    });

}  // namespace
