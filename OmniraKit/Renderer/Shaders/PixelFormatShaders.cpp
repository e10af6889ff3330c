// The shader functions of the pixel format conversions: 8-bit BGRA to and from 16-bit RGBA,
// Y/CbCr ('420f': an R8 luma plane and an RG8 chroma plane, each at its own size) to RGBA or
// BGRA, the two tracks of a dual-track EAC frame stacked into one picture (top track above bottom
// track), and the flat and equirectangular-to-cube render forms of the Y/CbCr conversion. Planes
// are sampled at the nearest texel. Each function takes whole rows, stays inside its
// destination when a grid overshoots, and fails its command buffer on a missing texture or a
// format it does not read.

#include <algorithm>
#include <cstring>
#include <string>

#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/EquirectangularCubeRemap.h"
#include "OmniraKit/Renderer/Shaders/ShaderArguments.h"
#include "OmniraKit/Renderer/Shaders/ShaderClones.h"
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

using zv_shaders::isColour8;

// The luma and chroma planes at `first` and `first + 1`, or none after failing the work.
bool yCbCrPlanes(const ArgumentTable& a, size_t first, const char* function, const Texture*& luma,
                 const Texture*& chroma) {
  if (!zv_shaders::yCbCrPlanes(a, first, luma, chroma)) {
    a.fail(std::string(function) + ": needs an R8Unorm luma and an RG8Unorm chroma plane");
    return false;
  }
  return true;
}

// Texel centre i of n destination texels, on a plane of `size` texels.
uint32_t nearest(uint32_t i, uint32_t n, uint32_t size) {
  return static_cast<uint32_t>(((2 * uint64_t{i} + 1) * size) / (2 * uint64_t{n}));
}

// Destination row `out` of `width` texels from luma row ly and chroma row cy, the columns spread
// over each plane's width.
void convertRow(const Texture& luma, uint32_t ly, const Texture& chroma, uint32_t cy, uint32_t width, bool bgra,
                uint8_t* out) {
  const uint8_t* yRow = luma.row(ly);
  const uint8_t* cRow = chroma.row(cy);
  if (luma.width() == width && chroma.width() == (width + 1) / 2) {
    zv_shaders::ycbcr420RowToRGBA(yRow, cRow, width, bgra, out);
    return;
  }
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t cx = nearest(x, width, chroma.width());
    zv_shaders::ycbcrToRGBA(yRow[nearest(x, width, luma.width())], cRow[2 * cx], cRow[2 * cx + 1], bgra, out + 4 * x);
  }
}

// Destination rows of a compute grid, clipped to the destination.
bool clip(const ComputeRows& rows, const Texture& destination, uint32_t& width, uint32_t& end) {
  width = std::min(rows.width, destination.width());
  end = std::min(rows.endRow, destination.height());
  return rows.slice == 0 && rows.firstRow < end && width > 0;
}

void yuvToRGBA(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture *luma, *chroma;
  if (!yCbCrPlanes(a, 0, "yuv_to_rgba", luma, chroma)) return;
  Texture* destination = a.texture(2);
  if (!isColour8(destination)) return a.fail("yuv_to_rgba: needs an RGBA8Unorm or BGRA8Unorm destination");
  uint32_t width, end;
  if (!clip(rows, *destination, width, end)) return;
  const bool bgra = destination->pixelFormat() == PixelFormat::BGRA8Unorm;
  const uint32_t height = destination->height();
  for (uint32_t y = rows.firstRow; y < end; ++y)
    convertRow(*luma, nearest(y, height, luma->height()), *chroma, nearest(y, height, chroma->height()), width, bgra,
               destination->row(y));
}

// The top track fills the upper half of the destination, the bottom track the lower half.
void yuvToRGBADualTrackEAC(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture *topY, *topC, *bottomY, *bottomC;
  if (!yCbCrPlanes(a, 0, "yuv_to_rgba_dual_track_EAC", topY, topC) ||
      !yCbCrPlanes(a, 2, "yuv_to_rgba_dual_track_EAC", bottomY, bottomC))
    return;
  Texture* destination = a.texture(4);
  if (!isColour8(destination)) return a.fail("yuv_to_rgba_dual_track_EAC: needs an RGBA8Unorm or BGRA8Unorm destination");
  uint32_t width, end;
  if (!clip(rows, *destination, width, end)) return;
  const bool bgra = destination->pixelFormat() == PixelFormat::BGRA8Unorm;
  const uint32_t half = destination->height() / 2, rest = destination->height() - half;
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    const bool top = y < half;
    const Texture& luma = top ? *topY : *bottomY;
    const Texture& chroma = top ? *topC : *bottomC;
    const uint32_t row = top ? y : y - half, n = top ? half : rest;
    convertRow(luma, nearest(row, n, luma.height()), chroma, nearest(row, n, chroma.height()), width, bgra,
               destination->row(y));
  }
}

// RGB tracks are copied, stretched to the destination's width at the nearest texel.
void combineRGBDualTrackEAC(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture* top = a.texture(0);
  const Texture* bottom = a.texture(1);
  Texture* destination = a.texture(2);
  if (!isColour8(top) || !isColour8(bottom) || !isColour8(destination))
    return a.fail("combine_rgb_dual_track_EAC: needs 8-bit RGBA tracks and destination");
  uint32_t width, end;
  if (!clip(rows, *destination, width, end)) return;
  const uint32_t half = destination->height() / 2, rest = destination->height() - half;
  for (uint32_t y = rows.firstRow; y < end; ++y) {
    const bool isTop = y < half;
    const Texture& track = isTop ? *top : *bottom;
    const uint32_t row = isTop ? y : y - half, n = isTop ? half : rest;
    const uint8_t* in = track.row(nearest(row, n, track.height()));
    uint8_t* out = destination->row(y);
    const bool swap = track.pixelFormat() != destination->pixelFormat();
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = in + 4 * size_t{nearest(x, width, track.width())};
      out[4 * x] = p[swap ? 2 : 0];
      out[4 * x + 1] = p[1];
      out[4 * x + 2] = p[swap ? 0 : 2];
      out[4 * x + 3] = p[3];
    }
  }
}

ZV_SHADER_CLONES
void widenRow(const uint8_t* __restrict bgra, uint32_t width, uint16_t* __restrict rgba) {
  for (uint32_t x = 0; x < width; ++x) {
    rgba[4 * x] = static_cast<uint16_t>(bgra[4 * x + 2] * 257);
    rgba[4 * x + 1] = static_cast<uint16_t>(bgra[4 * x + 1] * 257);
    rgba[4 * x + 2] = static_cast<uint16_t>(bgra[4 * x] * 257);
    rgba[4 * x + 3] = static_cast<uint16_t>(bgra[4 * x + 3] * 257);
  }
}

// v · 255 / 65535 rounded to nearest, exactly, as (v + 128) · 255 / 65535 = (v + 128) / 257.
ZV_SHADER_CLONES
void narrowRow(const uint16_t* __restrict rgba, uint32_t width, uint8_t* __restrict bgra) {
  for (uint32_t x = 0; x < width; ++x) {
    bgra[4 * x] = static_cast<uint8_t>((rgba[4 * x + 2] * 255u + 32767u) / 65535u);
    bgra[4 * x + 1] = static_cast<uint8_t>((rgba[4 * x + 1] * 255u + 32767u) / 65535u);
    bgra[4 * x + 2] = static_cast<uint8_t>((rgba[4 * x] * 255u + 32767u) / 65535u);
    bgra[4 * x + 3] = static_cast<uint8_t>((rgba[4 * x + 3] * 255u + 32767u) / 65535u);
  }
}

bool sameSize(const Texture& a, const Texture& b) { return a.width() == b.width() && a.height() == b.height(); }

void bgra8ToRGBA16(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture* source = a.texture(0);
  Texture* destination = a.texture(1);
  if (!source || !destination || source->pixelFormat() != PixelFormat::BGRA8Unorm ||
      destination->pixelFormat() != PixelFormat::RGBA16Unorm || !sameSize(*source, *destination))
    return a.fail("bgra8unorm_to_rgba16: needs a BGRA8Unorm source and an RGBA16Unorm destination of its size");
  uint32_t width, end;
  if (!clip(rows, *destination, width, end)) return;
  for (uint32_t y = rows.firstRow; y < end; ++y)
    widenRow(source->row(y), width, reinterpret_cast<uint16_t*>(destination->row(y)));
}

void rgba16ToBGRA8(const ArgumentTable& a, const ComputeRows& rows) {
  const Texture* source = a.texture(0);
  Texture* destination = a.texture(1);
  if (!source || !destination || source->pixelFormat() != PixelFormat::RGBA16Unorm ||
      destination->pixelFormat() != PixelFormat::BGRA8Unorm || !sameSize(*source, *destination))
    return a.fail("rgba16_to_bgra8unorm: needs an RGBA16Unorm source and a BGRA8Unorm destination of its size");
  uint32_t width, end;
  if (!clip(rows, *destination, width, end)) return;
  for (uint32_t y = rows.firstRow; y < end; ++y)
    narrowRow(reinterpret_cast<const uint16_t*>(source->row(y)), width, destination->row(y));
}

// The flat form: the quad's texture coordinates pick the plane texels, so the flipped quad draws
// the picture upright and the standard quad upside down.
void fragmentYCbCrToRGBANormal(const ArgumentTable& a, const FragmentRows& rows) {
  const Texture *luma, *chroma;
  if (!yCbCrPlanes(a, 0, "fragmentShader_yuv_to_rgba_normal", luma, chroma)) return;
  if (rows.targets.empty() || !isColour8(rows.targets[0].texture))
    return a.fail("fragmentShader_yuv_to_rgba_normal: needs an 8-bit RGBA target");
  const Texture& target = *rows.targets[0].texture;
  const bool bgra = target.pixelFormat() == PixelFormat::BGRA8Unorm;
  const uint32_t width = rows.width;
  // Columns map one to one when each texel centre lands on the luma texel of its own index.
  const bool straight = rows.dvdx == 0 && rows.dudy == 0 && luma->width() == width &&
                        std::abs(rows.u0 * width - 0.5f) < 1e-3f && std::abs(rows.dudx * width - 1.0f) < 1e-4f;
  for (uint32_t y = rows.firstRow; y < rows.endRow; ++y) {
    uint8_t* out = rows.targets[0].row(y);
    if (straight) {
      const float v = rows.v0 + rows.dvdy * y;
      convertRow(*luma, zv_shaders::texelIndex(v, luma->height()), *chroma, zv_shaders::texelIndex(v, chroma->height()),
                 width, bgra, out);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      const float u = rows.u0 + rows.dudx * x + rows.dudy * y, v = rows.v0 + rows.dvdx * x + rows.dvdy * y;
      const uint8_t* c = chroma->row(zv_shaders::texelIndex(v, chroma->height())) +
                         2 * size_t{zv_shaders::texelIndex(u, chroma->width())};
      zv_shaders::ycbcrToRGBA(luma->row(zv_shaders::texelIndex(v, luma->height()))[zv_shaders::texelIndex(u, luma->width())],
                              c[0], c[1], bgra, out + 4 * x);
    }
  }
}

// The equirectangular form: each face texel takes the picture's texel in its direction, looked up
// in the remap table of its sizes when the chroma plane is half the luma's (worked out with the
// same formula otherwise, or while another pass is working that row out).
void fragmentErpYCbCrToCube(const ArgumentTable& a, const FragmentRows& rows) {
  const Texture *luma, *chroma;
  if (!yCbCrPlanes(a, 0, "fragmentShaderErp_yuv_to_rgba_cube", luma, chroma)) return;
  for (size_t face = 0; face < rows.targets.size() && face < 6; ++face) {
    const Texture& target = *rows.targets[face].texture;
    if (!isColour8(&target)) return a.fail("fragmentShaderErp_yuv_to_rgba_cube: needs 8-bit RGBA faces");
    const bool bgra = target.pixelFormat() == PixelFormat::BGRA8Unorm;
    const uint32_t n = target.width(), faceIndex = rows.targets[face].slice;
    const bool halfChroma = 2 * chroma->width() == luma->width() && 2 * chroma->height() == luma->height();
    const auto remap = rows.width <= n && halfChroma ? zv_shaders::EquirectangularCubeRemap::of(
                                                           {n, target.height(), luma->width(), luma->height()})
                                                     : nullptr;
    const auto convert = [&](uint32_t lx, uint32_t ly, uint32_t cx, uint32_t cy, uint8_t* out) {
      const uint8_t* c = chroma->row(cy) + 2 * size_t{cx};
      zv_shaders::ycbcrToRGBA(luma->row(ly)[lx], c[0], c[1], bgra, out);
    };
    for (uint32_t y = rows.firstRow; y < rows.endRow; ++y) {
      uint8_t* out = rows.targets[face].row(y);
      if (const auto* texels = remap ? remap->row(faceIndex, y) : nullptr) {
        for (uint32_t x = 0; x < rows.width; ++x)
          convert(texels[x].lumaX, texels[x].lumaY, texels[x].lumaX >> 1, texels[x].lumaY >> 1, out + 4 * x);
        continue;
      }
      const float t = zv_shaders::faceCoordinate(y, target.height());
      for (uint32_t x = 0; x < rows.width; ++x) {
        const platform::simd_float2 uv = zv_shaders::equirectangularFromDirection(
            zv_shaders::cubeFaceDirection(faceIndex, zv_shaders::faceCoordinate(x, n), t));
        convert(zv_shaders::texelIndex(uv.x, luma->width()), zv_shaders::texelIndex(uv.y, luma->height()),
                zv_shaders::texelIndex(uv.x, chroma->width()), zv_shaders::texelIndex(uv.y, chroma->height()),
                out + 4 * x);
      }
    }
  }
}

const platform::gpu::ShaderLibraryRegistry::Registration kPixelFormatFunctions(
    kZVShaderLibraryBundle,
    {
        Function::kernel("bgra8unorm_to_rgba16", bgra8ToRGBA16),
        Function::kernel("rgba16_to_bgra8unorm", rgba16ToBGRA8),
        Function::kernel("yuv_to_rgba", yuvToRGBA),
        Function::kernel("yuv_to_rgba_dual_track_EAC", yuvToRGBADualTrackEAC),
        Function::kernel("combine_rgb_dual_track_EAC", combineRGBDualTrackEAC),
        Function::fragmentWritingEveryTexel("fragmentShader_yuv_to_rgba_normal", fragmentYCbCrToRGBANormal),
        Function::fragment("fragmentShaderErp_yuv_to_rgba_cube", fragmentErpYCbCrToCube),
    });

}  // namespace
