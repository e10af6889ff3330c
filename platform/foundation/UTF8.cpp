/*
 * Decodes, checks and converts Unicode text with strict rules. One decoder holds the rules for
 * UTF-8; validation walks the text with it, and the conversion to UTF-16 validates first so that
 * its own loop can read without checks. The way back checks surrogate pairs as it goes.
 */
#include "platform/foundation/UTF8.h"

#include <cstdint>

namespace platform {

// The lead byte gives the length and the top bits, and each continuation byte adds six more. For
// C3 A9 the length is 2 and value starts as 3, then (3 << 6) | 0x29 gives U+00E9. codePoint is
// written only on success.
size_t decodeUTF8(std::string_view text, uint32_t* codePoint) {
  if (text.empty()) return 0;
  const auto c = static_cast<unsigned char>(text[0]);
  if (c < 0x80) {
    *codePoint = c;
    return 1;
  }
  size_t length;
  uint32_t value;
  if ((c & 0xE0) == 0xC0) {
    length = 2;
    value = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3;
    value = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4;
    value = c & 0x07;
  } else {
    return 0;
  }
  // This has to come before the loop, which reads text[1] up to text[length - 1].
  if (text.size() < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto cc = static_cast<unsigned char>(text[k]);
    if ((cc & 0xC0) != 0x80) return 0;
    value = (value << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
  static constexpr uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 80 would decode to 0, below the two-byte minimum of 0x80, and is refused here.
  if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

bool isValidUTF8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    uint32_t codePoint = 0;
    const size_t length = decodeUTF8(text.substr(i), &codePoint);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::optional<std::u16string> utf16FromUTF8(std::string_view text) {
  if (!isValidUTF8(text)) return std::nullopt;
  std::u16string out;
  // Enough for any input: no sequence gives more UTF-16 units than it has bytes.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    // The shift leaves the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3 and 0x07
    // for 4.
    uint32_t codePoint = length == 1 ? c : c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    if (codePoint < 0x10000) {
      out.push_back(static_cast<char16_t>(codePoint));
    } else {
      // U+1F600 becomes 0xF600 here; its top bits 0x3D and low ten bits 0x200 give the pair D83D
      // DE00.
      codePoint -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 | (codePoint >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF)));
    }
  }
  return out;
}

std::optional<std::string> utf8FromUTF16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t codePoint = text[i];
    if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) return std::nullopt;  // a lone low surrogate
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
      // A high surrogate has to be followed directly by a low one; the end of the text is tested
      // before text[i + 1] is read.
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
      // The increment inside consumes the low surrogate, so the loop goes on after the pair.
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[++i] - 0xDC00u);
    }
    if (codePoint < 0x80) {
      out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
      out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
      out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
      out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
  }
  return out;
}

}  // namespace platform
