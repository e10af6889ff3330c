/*
 * Walks text one UTF-8 character at a time and copies it or writes an escape in its place. Both
 * public methods share the decoder and isEscaped, so they agree on what needs escaping.
 */
#include "platform/foundation/PrintableText.h"

#include <algorithm>
#include <cstdint>

#include "platform/foundation/UTF8.h"

namespace platform {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool isEscaped(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void appendByte(std::string& out, unsigned char c) {
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string PrintableText::of(std::string_view text, size_t limit) {
  const bool cut = text.size() > limit;
  std::string out;
  out.reserve(std::min(text.size(), limit) + (cut ? 3 : 0));
  size_t i = 0;
  const size_t end = cut ? limit : text.size();
  while (i < end) {
    uint32_t c = 0;
    // Decoding sees the text beyond the limit, so a character that crosses it is recognised and
    // dropped whole, not escaped as stray bytes: "aé" with limit 2 gives "a...".
    const size_t length = decodeUTF8(text.substr(i), &c);
    if (length == 0) {
      appendByte(out, static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    if (i + length > end) break;  // cut inside a character
    if (!isEscaped(c)) {
      out.append(text.substr(i, length));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x80) {
      appendByte(out, static_cast<unsigned char>(c));
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
    }
    i += length;
  }
  if (cut) out += "...";
  return out;
}

bool PrintableText::hasControlCharacters(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    uint32_t c = 0;
    const size_t length = decodeUTF8(text.substr(i), &c);
    if (length == 0 || isEscaped(c)) return true;
    i += length;
  }
  return false;
}

}  // namespace platform
