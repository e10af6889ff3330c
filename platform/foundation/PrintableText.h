#pragma once
// Text from outside (a peer's selector, a camera's names, a file name) made safe for a log line or
// a terminal: control characters, newlines among them, and DEL become escapes (\n, \t, \xNN), so
// the text can neither forge lines nor drive the terminal. Optionally cut to a length, marked
// with "...". Bytes of 0x80 and above pass unchanged. Pure functions.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class PrintableText {
 public:
  static constexpr size_t kNoLimit = static_cast<size_t>(-1);

  // `text` escaped; when it is longer than `limit` bytes only its first `limit` bytes are shown.
  static std::string of(std::string_view text, size_t limit = kNoLimit);
  static bool hasControlCharacters(std::string_view text);
};

}  // namespace platform
