#include "ZelvoSDK/classes/Utilities/UUIDString.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>

bool isValidUnformattedString(std::string_view text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::optional<std::string> zv_UUIDFormattedString(std::string_view text) {
  if (!isValidUnformattedString(text)) return std::nullopt;
  std::string formatted;
  formatted.reserve(36);
  formatted.append(text.substr(0, 8)).append("-");
  formatted.append(text.substr(8, 4)).append("-");
  formatted.append(text.substr(12, 4)).append("-");
  formatted.append(text.substr(16, 4)).append("-");
  formatted.append(text.substr(20, 12));
  return formatted;
}

std::string zv_randomUUIDString() {
  std::random_device source;
  uint8_t bytes[16];
  for (size_t i = 0; i < sizeof bytes; i += 4) {
    const uint32_t word = source();
    for (size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return *zv_UUIDFormattedString(hex);
}
