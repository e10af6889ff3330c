#pragma once
// The texel formats of the GPU stand-in, numbered as the Metal formats they stand for, with the
// bytes a texel takes and a plain conversion of one texel to and from four floats (for clears,
// blits between formats and tests; kernels read and write rows directly). Any thread.

#include <cstddef>
#include <cstdint>

#include "platform/gpu/SIMD.h"

namespace platform::gpu {

enum class PixelFormat : uint32_t {
  Invalid = 0,
  R8Unorm = 10,
  R16Unorm = 20,
  RG8Unorm = 30,
  R32Float = 55,
  RG16Float = 65,
  RGBA8Unorm = 70,
  BGRA8Unorm = 80,
  RG32Float = 105,
  RGBA16Unorm = 110,
};

// 0 for Invalid or a number that names no format here.
size_t bytesPerPixel(PixelFormat format);
const char* pixelFormatName(PixelFormat format);

// Channels the format lacks read as 0 (alpha as 1). BGRA8Unorm stores B, G, R, A in memory order
// and reads back as (R, G, B, A). Unorm values are clamped to [0, 1] and rounded to nearest.
simd_float4 decodePixel(PixelFormat format, const uint8_t* texel);
void encodePixel(PixelFormat format, simd_float4 value, uint8_t* texel);

// IEEE half precision, rounded to nearest even.
uint16_t floatToHalf(float value);
float halfToFloat(uint16_t half);

}  // namespace platform::gpu
