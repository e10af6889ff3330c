#include "platform/foundation/PrintableText.h"

#include <algorithm>

namespace platform {

namespace {
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
}  // namespace

std::string PrintableText::of(std::string_view text, size_t limit) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool cut = text.size() > limit;
  if (cut) text = text.substr(0, limit);
  std::string out;
  out.reserve(text.size() + (cut ? 3 : 0));
  for (unsigned char c : text) {
    if (!isControl(c)) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (cut) out += "...";
  return out;
}

bool PrintableText::hasControlCharacters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

}  // namespace platform
