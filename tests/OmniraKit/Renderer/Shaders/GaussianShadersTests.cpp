// The 3 × 3 and 5 × 5 Gaussian blurs of the CPU device held to the plain formula, texel by texel:
// binomial weights, the edge repeated (per cell of the 3 × 2 grid with usingEAC), rounded. Odd
// sizes, rows wider than the blur's strips, heights that leave rows over after its row groups,
// and the rows split between two calls as the device's threads split them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "OmniraKit/Renderer/ZVRendererMetalState.h"
#include "platform/gpu/Device.h"

namespace {

using namespace platform::gpu;

struct Case {
  const char* function;
  int taps;
  PixelFormat format;
  uint32_t channels, width, height;
  bool eac;
};

// Start of cell i of `parts` equal cells across `size`, as the blur cuts its grid.
uint32_t edge(uint32_t i, uint32_t size, uint32_t parts) { return static_cast<uint32_t>(uint64_t{i} * size / parts); }

uint8_t expected(const Texture& t, const Case& c, uint32_t x, uint32_t y, uint32_t channel) {
  static constexpr uint32_t k3[3] = {1, 2, 1}, k5[5] = {1, 4, 6, 4, 1};
  const uint32_t* w = c.taps == 3 ? k3 : k5;
  const int reach = c.taps / 2;
  const uint32_t columns = c.eac ? 3 : 1, bands = c.eac ? 2 : 1;
  uint32_t cx = 0, cy = 0;
  while (x >= edge(cx + 1, t.width(), columns)) ++cx;
  while (y >= edge(cy + 1, t.height(), bands)) ++cy;
  const int64_t x0 = edge(cx, t.width(), columns), x1 = edge(cx + 1, t.width(), columns) - 1;
  const int64_t y0 = edge(cy, t.height(), bands), y1 = edge(cy + 1, t.height(), bands) - 1;
  uint32_t sum = 0;
  for (int j = -reach; j <= reach; ++j)
    for (int i = -reach; i <= reach; ++i) {
      const int64_t sx = std::clamp<int64_t>(int64_t{x} + i, x0, x1), sy = std::clamp<int64_t>(int64_t{y} + j, y0, y1);
      sum += w[i + reach] * w[j + reach] * t.row(static_cast<uint32_t>(sy))[sx * c.channels + channel];
    }
  const uint32_t norm = c.taps == 3 ? 16 : 256;
  return static_cast<uint8_t>((sum + norm / 2) / norm);
}

TEST(GaussianShaders, BlursMatchThePlainFormulaOnOddSizesAndSplitRows) {
  const auto state = ZVRendererMetalState::initWithDevice(Device::createSystemDefault());
  const Case cases[] = {
      {"gaussianBlur5x5", 5, PixelFormat::RGBA8Unorm, 4, 301, 11, false},
      {"gaussianBlur5x5", 5, PixelFormat::R8Unorm, 1, 2051, 9, false},
      {"gaussianBlur5x5", 5, PixelFormat::RG8Unorm, 2, 517, 6, false},
      {"gaussianBlur5x5", 5, PixelFormat::BGRA8Unorm, 4, 3, 2, false},
      {"gaussianBlur5x5", 5, PixelFormat::R8Unorm, 1, 1, 1, false},
      {"gaussianBlur5x5", 5, PixelFormat::RGBA8Unorm, 4, 781, 14, true},
      {"gaussianBlurNoMipMap", 3, PixelFormat::RGBA8Unorm, 4, 259, 7, false},
      {"gaussianBlurNoMipMap", 3, PixelFormat::R8Unorm, 1, 1029, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.eac ? " EAC" : ""));
    const TexturePtr input = Texture::create(TextureDescriptor::texture2D(c.format, c.width, c.height));
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t i = 0; i < c.width * c.channels; ++i) {
        seed = seed * 1664525u + 1013904223u;
        input->row(y)[i] = static_cast<uint8_t>(seed >> 24);
      }
    const ComputeKernel& kernel = state->defaultLibrary()->newFunctionWithName(c.function)->computeKernel();
    const uint8_t eac = c.eac;
    // Whole, and split at a row that is not a multiple of the blur's row groups.
    for (uint32_t split : {0u, std::min(c.height, 5u)}) {
      const TexturePtr output = Texture::create(TextureDescriptor::texture2D(c.format, c.width, c.height));
      ArgumentTable args;
      args.setTexture(input, 0);
      args.setTexture(output, 1);
      args.setBytes(&eac, 1, 0);
      kernel(args, ComputeRows{c.width, 0, split, 0});
      kernel(args, ComputeRows{c.width, split, c.height, 0});
      for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x)
          for (uint32_t ch = 0; ch < c.channels; ++ch)
            ASSERT_EQ(output->row(y)[x * c.channels + ch], expected(*input, c, x, y, ch))
                << "texel " << x << "," << y << " channel " << ch << " split " << split;
    }
  }
}

}  // namespace
