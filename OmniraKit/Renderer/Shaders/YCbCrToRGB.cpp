#include "OmniraKit/Renderer/Shaders/YCbCrToRGB.h"

#include <cstring>

#include "OmniraKit/Renderer/Shaders/ShaderClones.h"

namespace zv_shaders {

namespace {

uint32_t clamped(int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Pixel pairs share a chroma sample: the chroma terms once per pair, then two 32-bit texels,
// which the compiler turns into wide shuffles. `r` and `b` are the red and blue byte shifts.
template <int r, int b>
ZV_SHADER_CLONES void pairsToTexels(const uint8_t* __restrict luma, const uint8_t* __restrict cbcr, uint32_t pairs,
                                    uint8_t* __restrict out) {
  for (uint32_t p = 0; p < pairs; ++p) {
    const int32_t cb = cbcr[2 * p] - 128, cr = cbcr[2 * p + 1] - 128;
    const int32_t rt = (kCrToR * cr + 32768) >> 16;
    const int32_t gt = (kCbToG * cb + kCrToG * cr + 32768) >> 16;
    const int32_t bt = (kCbToB * cb + 32768) >> 16;
    const int32_t y0 = luma[2 * p], y1 = luma[2 * p + 1];
    const uint32_t t0 = clamped(y0 + rt) << r | clamped(y0 - gt) << 8 | clamped(y0 + bt) << b | 0xFF000000u;
    const uint32_t t1 = clamped(y1 + rt) << r | clamped(y1 - gt) << 8 | clamped(y1 + bt) << b | 0xFF000000u;
    std::memcpy(out + 8 * size_t{p}, &t0, 4);
    std::memcpy(out + 8 * size_t{p} + 4, &t1, 4);
  }
}

}  // namespace

void ycbcr420RowToRGBA(const uint8_t* __restrict luma, const uint8_t* __restrict cbcr, uint32_t width, bool bgra,
                       uint8_t* __restrict out) {
  const uint32_t pairs = width / 2;
  if (bgra)
    pairsToTexels<16, 0>(luma, cbcr, pairs, out);
  else
    pairsToTexels<0, 16>(luma, cbcr, pairs, out);
  if (width % 2) {
    const uint32_t x = width - 1;
    ycbcrToRGBA(luma[x], cbcr[2 * (x / 2)], cbcr[2 * (x / 2) + 1], bgra, out + 4 * size_t{x});
  }
}

}  // namespace zv_shaders
