#pragma once
// Full-range BT.601 Y/CbCr to 8-bit RGB, the colour model of '420f' frames, in 16-bit fixed
// point (the coefficients 1.402, 0.344136, 0.714136 and 1.772 times 65536, rounded):
//   R = Y + 1.402 (Cr − 128), G = Y − 0.344136 (Cb − 128) − 0.714136 (Cr − 128),
//   B = Y + 1.772 (Cb − 128), each clamped to [0, 255]. Any thread.

#include <cstdint>

namespace zv_shaders {

inline constexpr int32_t kCrToR = 91881, kCbToG = 22554, kCrToG = 46802, kCbToB = 116130;

inline uint8_t clampToByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One RGBA (or BGRA) texel from one sample of each plane.
inline void ycbcrToRGBA(int32_t y, int32_t cb, int32_t cr, bool bgra, uint8_t* out) {
  cb -= 128;
  cr -= 128;
  const uint8_t r = clampToByte(y + ((kCrToR * cr + 32768) >> 16));
  const uint8_t g = clampToByte(y - ((kCbToG * cb + kCrToG * cr + 32768) >> 16));
  const uint8_t b = clampToByte(y + ((kCbToB * cb + 32768) >> 16));
  out[0] = bgra ? b : r;
  out[1] = g;
  out[2] = bgra ? r : b;
  out[3] = 255;
}

// A row whose luma is at the destination's width and whose chroma is half as wide: texel x takes
// luma x and chroma x / 2.
void ycbcr420RowToRGBA(const uint8_t* __restrict luma, const uint8_t* __restrict cbcr, uint32_t width, bool bgra,
                       uint8_t* __restrict out);

}  // namespace zv_shaders
