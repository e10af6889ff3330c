/*
 * Converts one row of 4:2:0 pixels to 8-bit RGBA or BGRA in integer arithmetic, with alpha set to
 * 255.
 */
#include "OmniraKit/Renderer/Shaders/YCbCrToRGB.h"

#include "OmniraKit/Renderer/Shaders/ShaderClones.h"

namespace zv_shaders {

// Plain loops the compiler vectorises: no call, no branch but the clamps.
ZV_SHADER_CLONES
void ycbcr420RowToRGBA(const uint8_t* __restrict luma, const uint8_t* __restrict cbcr, uint32_t width, bool bgra,
                       uint8_t* __restrict out) {
  const int ri = bgra ? 2 : 0, bi = bgra ? 0 : 2;
  for (uint32_t x = 0; x < width; ++x) {
    const int32_t y = luma[x];
    // Two neighbouring texels share one chroma pair: x 4 and x 5 both read bytes 4 and 5, so a
    // width of 5 still needs three whole pairs.
    const int32_t cb = cbcr[(x >> 1) * 2] - 128;
    const int32_t cr = cbcr[(x >> 1) * 2 + 1] - 128;
    // With y 100 and a cr byte of 255 the red term is 178, and the sum 278 clamps to 255.
    int32_t r = y + ((kCrToR * cr + 32768) >> 16);
    int32_t g = y - ((kCbToG * cb + kCrToG * cr + 32768) >> 16);
    int32_t b = y + ((kCbToB * cb + 32768) >> 16);
    r = r < 0 ? 0 : r > 255 ? 255 : r;
    g = g < 0 ? 0 : g > 255 ? 255 : g;
    b = b < 0 ? 0 : b > 255 ? 255 : b;
    out[4 * x + ri] = static_cast<uint8_t>(r);
    out[4 * x + 1] = static_cast<uint8_t>(g);
    out[4 * x + bi] = static_cast<uint8_t>(b);
    out[4 * x + 3] = 255;
  }
}

}  // namespace zv_shaders
