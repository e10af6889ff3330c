#pragma once
// Four-character codes that name codecs and pixel formats ('avc1', '2vuy'), as the desktop media
// frameworks spell them: the first character in the most significant byte.

#include <cstdint>
#include <string>

namespace platform::media {

using FourCharCode = uint32_t;

constexpr FourCharCode fourCharCode(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

inline std::string fourCharCodeString(FourCharCode code) {
  return std::string{static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                     static_cast<char>(code)};
}

inline constexpr FourCharCode kVideoCodecTypeH264 = fourCharCode("avc1");
// 8-bit 4:2:2 Y'CbCr in one plane, bytes in the order Cb Y0 Cr Y1.
inline constexpr FourCharCode kPixelFormatType422YpCbCr8 = fourCharCode("2vuy");
// 8-bit B, G, R, A in one plane.
inline constexpr FourCharCode kPixelFormatType32BGRA = fourCharCode("BGRA");
// 8-bit 4:2:0 Y'CbCr in two planes (full-size Y, then half-size interleaved Cb Cr), video and
// full range.
inline constexpr FourCharCode kPixelFormatType420YpCbCr8BiPlanarVideoRange = fourCharCode("420v");
inline constexpr FourCharCode kPixelFormatType420YpCbCr8BiPlanarFullRange = fourCharCode("420f");

}  // namespace platform::media
