// Four-character codes as the telemetry library passes them (ZVMF keys, MP4 atom and handler
// types): the four bytes in stored order, the first character in the lowest byte.
#pragma once

#include <cstdint>

constexpr uint32_t ZVMF_MakeKey(char c0, char c1, char c2, char c3) {
  return static_cast<uint32_t>(static_cast<uint8_t>(c0)) |
         static_cast<uint32_t>(static_cast<uint8_t>(c1)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c2)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c3)) << 24;
}

// Each character an ASCII letter of either case, a digit or a space.
constexpr bool ZVMFValidFourCC(uint32_t code) {
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<uint8_t>(code >> (8 * i));
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == ' ';
    if (!ok) return false;
  }
  return true;
}
