/*
 * Encodes three bytes at a time into four characters, then, if a line length is set and exceeded,
 * copies the text into a second string with line breaks.
 */
#include "platform/foundation/Base64.h"

namespace platform {

std::string base64EncodedString(ByteView data, size_t lineLength) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((data.size() + 2) / 3 * 4);
  for (size_t i = 0; i < data.size(); i += 3) {
    const size_t left = data.size() - i;
    // Absent bytes count as zero: the single byte 0x4D gives chunk 0x4D0000, indices 19 and 16,
    // and so "TQ==".
    const uint32_t chunk = uint32_t{data[i]} << 16 | (left > 1 ? uint32_t{data[i + 1]} << 8 : 0) |
                           (left > 2 ? uint32_t{data[i + 2]} : 0);
    text += kAlphabet[(chunk >> 18) & 0x3F];
    text += kAlphabet[(chunk >> 12) & 0x3F];
    text += left > 1 ? kAlphabet[(chunk >> 6) & 0x3F] : '=';
    text += left > 2 ? kAlphabet[chunk & 0x3F] : '=';
  }
  if (lineLength == 0 || text.size() <= lineLength) return text;
  std::string lines;
  lines.reserve(text.size() + text.size() / lineLength * 2);
  for (size_t offset = 0; offset < text.size(); offset += lineLength) {
    if (offset > 0) lines += "\r\n";
    // append() stops at the end of the text, so the last line may be shorter: 8 characters at
    // length 5 give lines of 5 and 3.
    lines.append(text, offset, lineLength);
  }
  return lines;
}

}  // namespace platform
