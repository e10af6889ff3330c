// The stitch mask: the front lens's weight (0 to 255 in the first channel of an 8-bit target) per
// direction of the sphere. The front lens looks along +Z and the back lens along −Z, so the seam
// is the plane z = 0. The weight is 1 ahead of the band |z| < sin 10°, 0 behind it, and linear
// across it, so the two weights of a direction always sum to one. The hard form has no band.
// Directions follow CubeMapGeometry.h.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "OmniraKit/Renderer/Shaders/CubeMapGeometry.h"
#include "OmniraKit/Renderer/Shaders/ShaderFormats.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::ArgumentTable;
using platform::gpu::ComputeRows;
using platform::gpu::FragmentRows;
using platform::gpu::Function;
using platform::gpu::Texture;

// Half the width of the blend band, as z of a unit direction.
const float kBandHalfWidth = std::sin(10.0f * zv_shaders::kPi / 180.0f);

uint8_t weight(platform::simd_float3 d, bool feather) {
  const float z = d.z / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!feather) return z >= 0 ? 255 : 0;
  const float w = std::clamp(0.5f + z / (2 * kBandHalfWidth), 0.0f, 1.0f);
  return static_cast<uint8_t>(std::lround(w * 255));
}

void maskCube(const ArgumentTable& a, const FragmentRows& rows) {
  for (const platform::gpu::RenderTarget& target : rows.targets) {
    const size_t channels = zv_shaders::channels8(target.texture->pixelFormat());
    if (channels == 0) return a.fail("fragmentShaderCreateMaskCube: needs an 8-bit target");
    const uint32_t w = target.texture->width(), h = target.texture->height();
    for (uint32_t y = rows.firstRow; y < std::min(rows.endRow, h); ++y) {
      uint8_t* o = target.row(y);
      const float t = zv_shaders::faceCoordinate(y, h);
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t m = weight(zv_shaders::cubeFaceDirection(target.slice, zv_shaders::faceCoordinate(x, w), t), true);
        for (size_t c = 0; c < channels; ++c) o[x * channels + c] = m;
      }
    }
  }
}

// An equirectangular destination: longitude −180° at the left edge, latitude +90° at the top.
void maskEquirectangular(const ArgumentTable& a, const ComputeRows& grid, bool feather, const char* name) {
  Texture* destination = a.texture(0);
  const size_t channels = destination ? zv_shaders::channels8(destination->pixelFormat()) : 0;
  if (channels == 0) return a.fail(std::string(name) + ": needs an 8-bit destination");
  if (grid.slice != 0) return;
  const uint32_t w = destination->width(), h = destination->height();
  for (uint32_t y = grid.firstRow; y < std::min(grid.endRow, h); ++y) {
    const float lat = zv_shaders::kPi / 2 - (y + 0.5f) / h * zv_shaders::kPi;
    uint8_t* o = destination->row(y);
    for (uint32_t x = 0; x < w; ++x) {
      const float lon = (x + 0.5f) / w * 2 * zv_shaders::kPi - zv_shaders::kPi;
      const platform::simd_float3 d{std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
      const uint8_t m = weight(d, feather);
      for (size_t c = 0; c < channels; ++c) o[x * channels + c] = m;
    }
  }
}

void maskSingle(const ArgumentTable& a, const ComputeRows& rows) { maskEquirectangular(a, rows, false, "createMaskSingle"); }
void maskFeather(const ArgumentTable& a, const ComputeRows& rows) { maskEquirectangular(a, rows, true, "createFeatherMask"); }

const platform::gpu::ShaderLibraryRegistry::Registration kMaskFunctions(
    kZVShaderLibraryBundle, {
                                Function::fragment("fragmentShaderCreateMaskCube", maskCube),
                                Function::kernel("createMaskSingle", maskSingle),
                                Function::kernel("createFeatherMask", maskFeather),
                            });

}  // namespace
