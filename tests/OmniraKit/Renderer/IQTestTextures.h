#pragma once
// Small image-quality textures for the colour-chain tests: 3-D LUTs made from a colour map and
// 1-D tone curves made from their entries.

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/ZVRendererIQTextures.h"
#include "platform/gpu/Region.h"

// A LUT in the library's planar element order (red·N² + green·N + blue): `map` of each grid colour.
inline platform::gpu::TexturePtr lutTexture(const RendererTestBed& bed,
                                            const std::function<void(const float*, float*)>& map) {
  constexpr uint32_t N = 5;
  std::vector<uint16_t> planar(3 * N * N * N);
  for (uint32_t r = 0; r < N; ++r)
    for (uint32_t g = 0; g < N; ++g)
      for (uint32_t b = 0; b < N; ++b) {
        const float in[3] = {r / float(N - 1), g / float(N - 1), b / float(N - 1)};
        float out[3];
        map(in, out);
        for (int c = 0; c < 3; ++c)
          planar[c * N * N * N + r * N * N + g * N + b] = static_cast<uint16_t>(std::lround(out[c] * 65535));
      }
  auto t = ZVTexture::initWithUsage(ZVTextureUsage3DLut, N, N, N, bed.device)->texture();
  const auto packed = ZVRendererIQTextures::planarToPackedRGBALut(planar.data(), N);
  t->replaceRegion(platform::gpu::Region::make3D(0, 0, 0, N, N, N), 0, 0, packed.data(), 8 * N, 8 * N * N);
  return t;
}

// A tone curve of the given entries, evenly spread over [0, 1].
inline platform::gpu::TexturePtr curveTexture(const RendererTestBed& bed, std::initializer_list<float> entries) {
  const std::vector<float> values(entries);
  const auto n = static_cast<uint32_t>(values.size());
  auto t = ZVTexture::initWithUsage(ZVTextureUsageToneCurve, n, 1, 1, bed.device)->texture();
  t->replaceRegion(platform::gpu::Region::make1D(0, n), 0, values.data(), sizeof(float) * n);
  return t;
}

inline platform::gpu::TexturePtr identityCurve(const RendererTestBed& bed) { return curveTexture(bed, {0, 1}); }
