#pragma once
// Four-character codes of QuickTime atoms and formats, big-endian as they sit in a file.

#include <cstdint>
#include <string>

namespace MovaraQuickTime64Atom {

using FourCC = uint32_t;

constexpr FourCC MakeFourCC(const char (&code)[5]) {
  return (static_cast<FourCC>(static_cast<uint8_t>(code[0])) << 24) |
         (static_cast<FourCC>(static_cast<uint8_t>(code[1])) << 16) |
         (static_cast<FourCC>(static_cast<uint8_t>(code[2])) << 8) | static_cast<FourCC>(static_cast<uint8_t>(code[3]));
}

// The four characters, bytes outside printable ASCII shown as '?' (the code may come from a file).
inline std::string FourCCString(FourCC code) {
  std::string text(4, '?');
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    if (c >= 0x20 && c < 0x7F) text[i] = c;
  }
  return text;
}

}  // namespace MovaraQuickTime64Atom
