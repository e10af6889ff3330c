/*
 * Turns one texel's bytes into four floats and back by a switch on the format. The 16-bit and
 * float channels pass through load and store, the half floats also through halfToFloat and
 * floatToHalf. The two switches have to agree on channel order and width, and bytesPerPixel on the
 * size, since the render pass's clear steps by it. No state is kept between calls.
 */
#include "platform/gpu/PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::gpu {
namespace {

float unorm8(uint8_t v) { return v / 255.0f; }
float unorm16(uint16_t v) { return v / 65535.0f; }
// Clamping comes before the cast, so 1.2 gives 255 instead of wrapping. lround takes halves away
// from zero: 0.5 becomes 127.5 and then 128.
uint8_t toUnorm8(float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); }
uint16_t toUnorm16(float f) { return static_cast<uint16_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 65535.0f)); }

template <class T>
T load(const uint8_t* p, size_t i) {
  // Copied rather than read through a cast pointer, as a byte pointer promises no alignment for T.
  // The index counts elements of T: for uint16_t, i = 1 is byte 2.
  T v;
  std::memcpy(&v, p + i * sizeof(T), sizeof(T));
  return v;
}
template <class T>
void store(uint8_t* p, size_t i, T v) {
  std::memcpy(p + i * sizeof(T), &v, sizeof(T));
}

}  // namespace

size_t bytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::R8Unorm: return 1;
    case PixelFormat::R16Unorm:
    case PixelFormat::RG8Unorm: return 2;
    case PixelFormat::R32Float:
    case PixelFormat::RG16Float:
    case PixelFormat::RGBA8Unorm:
    case PixelFormat::BGRA8Unorm: return 4;
    case PixelFormat::RG32Float:
    case PixelFormat::RGBA16Unorm: return 8;
    case PixelFormat::Invalid: break;
  }
  return 0;
}

const char* pixelFormatName(PixelFormat format) {
  switch (format) {
    case PixelFormat::R8Unorm: return "R8Unorm";
    case PixelFormat::R16Unorm: return "R16Unorm";
    case PixelFormat::RG8Unorm: return "RG8Unorm";
    case PixelFormat::R32Float: return "R32Float";
    case PixelFormat::RG16Float: return "RG16Float";
    case PixelFormat::RGBA8Unorm: return "RGBA8Unorm";
    case PixelFormat::BGRA8Unorm: return "BGRA8Unorm";
    case PixelFormat::RG32Float: return "RG32Float";
    case PixelFormat::RGBA16Unorm: return "RGBA16Unorm";
    case PixelFormat::Invalid: break;
  }
  return "Invalid";
}

uint16_t floatToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const uint32_t exponent = (bits >> 23) & 0xFFu;
  uint32_t mantissa = bits & 0x7FFFFFu;
  if (exponent == 0xFF) return static_cast<uint16_t>(sign | 0x7C00u | (mantissa ? 0x200u : 0));  // inf, NaN
  // Moves the exponent from float's bias of 127 to half's 15: 1.0 has 127, so e is 15 and the
  // result 0x3C00.
  int e = static_cast<int>(exponent) - 127 + 15;
  if (e >= 31) return static_cast<uint16_t>(sign | 0x7C00u);  // overflows to infinity
  if (e <= 0) {
    if (e < -10) return static_cast<uint16_t>(sign);  // below the smallest subnormal
    // A half subnormal has no implied leading one, so the bit is made explicit and shifted into
    // units of 2^-24. For 2^-15, e is 0, the shift 14, and 0x800000 becomes 0x200, which is 512
    // units.
    mantissa |= 0x800000u;
    const int shift = 14 - e;
    uint32_t half = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1);
    const uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (half & 1))) ++half;
    return static_cast<uint16_t>(sign | half);
  }
  uint32_t half = (static_cast<uint32_t>(e) << 10) | (mantissa >> 13);
  // The 13 dropped bits decide the rounding. 65520 is a tie: 0x7BFF is odd, so it goes up to
  // 0x7C00, infinity.
  const uint32_t rest = mantissa & 0x1FFFu;
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1))) ++half;  // may carry into the exponent: still right
  return static_cast<uint16_t>(sign | half);
}

float halfToFloat(uint16_t half) {
  const uint32_t sign = (half & 0x8000u) << 16;
  uint32_t exponent = (half >> 10) & 0x1Fu;
  uint32_t mantissa = half & 0x3FFu;
  uint32_t bits;
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000u | (mantissa << 13);
  } else if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {
      // Shifts until the leading one reaches bit 10, which must happen because the mantissa is not
      // zero. 0x0001 takes ten shifts, so e ends at 9 and the float exponent is 103, which is
      // 2^-24.
      int e = -1;
      do {
        ++e;
        mantissa <<= 1;
      } while ((mantissa & 0x400u) == 0);
      bits = sign | (static_cast<uint32_t>(127 - 15 - e) << 23) | ((mantissa & 0x3FFu) << 13);
    }
  } else {
    bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

simd_float4 decodePixel(PixelFormat format, const uint8_t* t) {
  switch (format) {
    case PixelFormat::R8Unorm: return {unorm8(t[0]), 0, 0, 1};
    case PixelFormat::RG8Unorm: return {unorm8(t[0]), unorm8(t[1]), 0, 1};
    case PixelFormat::RGBA8Unorm: return {unorm8(t[0]), unorm8(t[1]), unorm8(t[2]), unorm8(t[3])};
    case PixelFormat::BGRA8Unorm: return {unorm8(t[2]), unorm8(t[1]), unorm8(t[0]), unorm8(t[3])};
    case PixelFormat::R16Unorm: return {unorm16(load<uint16_t>(t, 0)), 0, 0, 1};
    case PixelFormat::RGBA16Unorm:
      return {unorm16(load<uint16_t>(t, 0)), unorm16(load<uint16_t>(t, 1)), unorm16(load<uint16_t>(t, 2)),
              unorm16(load<uint16_t>(t, 3))};
    case PixelFormat::RG16Float: return {halfToFloat(load<uint16_t>(t, 0)), halfToFloat(load<uint16_t>(t, 1)), 0, 1};
    case PixelFormat::R32Float: return {load<float>(t, 0), 0, 0, 1};
    case PixelFormat::RG32Float: return {load<float>(t, 0), load<float>(t, 1), 0, 1};
    case PixelFormat::Invalid: break;
  }
  // Invalid gives alpha 0 as well, unlike a format that merely lacks alpha.
  return {0, 0, 0, 0};
}

void encodePixel(PixelFormat format, simd_float4 v, uint8_t* t) {
  // Lanes the format lacks are dropped, float formats are stored without clamping, and Invalid
  // leaves the bytes untouched. Opaque red in BGRA8Unorm is written as 0, 0, 255, 255.
  switch (format) {
    case PixelFormat::R8Unorm: t[0] = toUnorm8(v.x); return;
    case PixelFormat::RG8Unorm:
      t[0] = toUnorm8(v.x);
      t[1] = toUnorm8(v.y);
      return;
    case PixelFormat::RGBA8Unorm:
      t[0] = toUnorm8(v.x);
      t[1] = toUnorm8(v.y);
      t[2] = toUnorm8(v.z);
      t[3] = toUnorm8(v.w);
      return;
    case PixelFormat::BGRA8Unorm:
      t[0] = toUnorm8(v.z);
      t[1] = toUnorm8(v.y);
      t[2] = toUnorm8(v.x);
      t[3] = toUnorm8(v.w);
      return;
    case PixelFormat::R16Unorm: store(t, 0, toUnorm16(v.x)); return;
    case PixelFormat::RGBA16Unorm:
      for (int c = 0; c < 4; ++c) store(t, c, toUnorm16(v[c]));
      return;
    case PixelFormat::RG16Float:
      store(t, 0, floatToHalf(v.x));
      store(t, 1, floatToHalf(v.y));
      return;
    case PixelFormat::R32Float: store(t, 0, v.x); return;
    case PixelFormat::RG32Float:
      store(t, 0, v.x);
      store(t, 1, v.y);
      return;
    case PixelFormat::Invalid: return;
  }
}

}  // namespace platform::gpu
